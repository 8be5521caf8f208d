#pragma once

#include "window/rememberinglabel.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRectF>
#include <QString>

// A label for text that comes from outside the program: trip fields, names, e-mail addresses,
// messages, error texts. Its text never sets its minimum width, so no data can widen a page.
// Wrapped, it breaks lines at blanks, and inside a word that is longer than a line. Unwrapped,
// or given fewer lines than its text needs, it ends the last line it shows with "…", and its
// tool tip then holds the whole text; a tool tip the program set comes back once the text is
// whole again.
//
// A tool tip takes the style sheets of the widget it is shown for and of that widget's
// parents, so a label's own colours and size would reach its tip: the label shows its tips for
// its window, where they look like the tips of the window's other widgets.
//
// Selectable text is laid out by QLabel's text control. QLabel sets that document's wrapping
// anew whenever it lays the text out again, so it is set back before every use of the
// document: measuring, painting and the events the control handles.
class DataLabel : public RememberingLabel
{
public:
    explicit DataLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Lines shown at most; 0 for as many as the text needs.
    void setMaximumLines(int lines);
    int maximumLines() const { return lineLimit; }

    // Whether, at its present size, it ends its text in "…".
    bool isElided() const;
    // Whether, at its present size, it elides its text or breaks a word across lines.
    bool isCut() const;

    // With a height limit it takes what its layout can give, up to the limit, so that a long
    // text never pushes the widgets around it.
    bool hasHeightForWidth() const override;

protected:
    Hints measureHints() const override;
    int measureHeightForWidth(int width) const override;
    qint64 measureKey() const override;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        QString text;
        qreal width = 0;
    };
    struct Shown
    {
        QList<Line> lines;
        bool elided = false;

        qreal widest() const;
    };

    bool selectable() const;
    bool heightLimited() const;
    // Lines of the text at a width; with lines >= 0, at most that many, the last one elided
    // when text remains.
    Shown layOut(qreal width, int lines = -1) const;
    int linesFor(int height) const;
    int lineHeight() const;
    int textHeight(int lines) const;
    // The contents margins and the margin around the text.
    QMargins textMargins() const;
    QRect textRect() const;
    Shown shownNow() const;
    void syncControl() const;
    void showElisionTip(bool elided);
    void showTip(const QPoint &globalPos);

    int lineLimit = 0;
    bool tipIsElision = false; // the tool tip was set here and holds the whole text
    QString ownTip; // the tool tip the program set, while the whole text stands in for it
};
