#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QSizePolicy>
#include <QString>

#include <typeindex>
#include <typeinfo>

// A plain text label that remembers its measurements for every such label: measuring lays the
// text out, and a colour emoji such as the date line's calendar is decoded anew every time.
// Cards repeat their texts, and each search keystroke builds the same cards at the same widths.
//
// It relies on this list of what changes a label's size hints besides its size limits: the
// text, the font, the alignment, word wrap, margin, indent, frame width, contents margins, the
// screen's resolution, the size policy, the label's class, which may measure its own way, and
// what a subclass adds through measureKey(). That is the look it remembers them by; style,
// font and contents-rect changes make it look again.
// Like QLabel it keeps its size hints until what it shows changes, even when its size limits
// change meanwhile. A text control, a picture or a buddy is measured as QLabel does it, afresh.
class RememberingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    struct Look
    {
        QString text;
        QFont font;
        int alignment = 0;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        QMargins contents;
        int dotsPerInch = 0;
        std::type_index measurer = typeid(RememberingLabel);
        qint64 key = 0;

        bool operator==(const Look &other) const;
        bool operator!=(const Look &other) const { return !(*this == other); }
    };

    struct Hints
    {
        QSize size; // the size hint, or the height for a width
        QSize minimum;
    };

protected:
    // How the label measures when nothing is remembered: QLabel's way, unless a subclass lays
    // its text out otherwise.
    virtual Hints measureHints() const;
    virtual int measureHeightForWidth(int width) const;
    // A further setting that a subclass measures by.
    virtual qint64 measureKey() const { return 0; }
    // Plain text without a text control, a picture or a buddy.
    bool remembers() const;

    bool event(QEvent *event) override;

private:
    Look look() const;
    const Hints &hints() const;

    mutable Look shownLook;
    mutable Hints shownHints;
    mutable QSizePolicy shownPolicy;
    mutable bool hintsValid = false;
};
