#pragma once

#include <QListWidget>
#include <QSize>

// The list of a trip page, whose rows are all as high as each other and carry cards as item
// widgets. A list view lays out all its rows and places every item widget again each time one
// is added; while a fill adds cards a few at a time (SlicedWork with the list as owner), that
// would make the fill's cost grow with the square of the rows. So, while a fill runs and
// neither a row nor the view's size has changed, the list keeps its layout and the fill places
// each card itself; once the fill ends, or anything else changes, it lays out as QListView
// does. The cards it lets go, hidden, are deleted after the fill, a few at a time.
class CardList : public QListWidget
{
public:
    CardList();
    ~CardList() override;

    // Makes card the row's item widget and places it on the row.
    void setCard(QListWidgetItem *item, QWidget *card);
    // After a fill: every card placed as the list lays out, and the cards let go deleted.
    void fillEnded();

    void doItemsLayout() override;

private:
    bool rowsChanged = true;
    QSize laidOutFor;
};
