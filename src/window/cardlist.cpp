#include "window/cardlist.h"

#include "window/disposal.h"
#include "window/slicedwork.h"

#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

// Places a card on its whole row without measuring anything, and keeps the cards that the
// view lets go until the list deletes them a few at a time.
class CardRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void updateEditorGeometry(
        QWidget *card, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        card->setGeometry(option.rect);
    }

    // The view has hidden the card; replies still find it, hidden, until it goes.
    void destroyEditor(QWidget *card, const QModelIndex &) const override { gone.append(card); }

    void deleteGone()
    {
        for (const QPointer<QWidget> &card : std::as_const(gone)) {
            if (card)
                Disposal::dispose(this, card, Disposal::End::Delete);
        }
        gone.clear();
    }

private:
    mutable QList<QPointer<QWidget>> gone;
};

} // namespace

CardList::CardList()
{
    setItemDelegate(new CardRows(this));
    const auto changed = [this] { rowsChanged = true; };
    connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model(), &QAbstractItemModel::rowsMoved, this, changed);
    connect(model(), &QAbstractItemModel::modelReset, this, changed);
    connect(model(), &QAbstractItemModel::layoutChanged, this, changed);
    connect(model(), &QAbstractItemModel::dataChanged, this, changed);
}

CardList::~CardList()
{
    // The model goes with the list's children, telling of its rows as it goes.
    disconnect(model(), nullptr, this, nullptr);
}

void CardList::setCard(QListWidgetItem *item, QWidget *card)
{
    // Placed before the list shows it: shown first, it would flash at the view's top-left
    // corner and make the cards there be painted again.
    card->setGeometry(visualItemRect(item));
    setItemWidget(item, card);
}

void CardList::fillEnded()
{
    doItemsLayout();
    // Deleted after the fill, which they would hold up, while the replies it asked for come.
    static_cast<CardRows *>(itemDelegate())->deleteGone();
}

void CardList::doItemsLayout()
{
    if (SlicedWork::running(this) && !rowsChanged && laidOutFor == viewport()->size())
        return;
    rowsChanged = false;
    laidOutFor = viewport()->size();
    QListWidget::doItemsLayout();
}
