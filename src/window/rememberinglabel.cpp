#include "window/rememberinglabel.h"

#include <QEvent>
#include <QHash>

namespace {

// One measurement: a look, the size limits it was taken with, and either both size hints
// (width -1) or the height for a width.
struct Measure
{
    RememberingLabel::Look look;
    QSize minimum;
    int maximumWidth = 0;
    int width = 0;

    bool operator==(const Measure &other) const
    {
        return look == other.look && minimum == other.minimum && maximumWidth == other.maximumWidth
            && width == other.width;
    }
};

size_t qHash(const Measure &measure, size_t seed = 0)
{
    return qHashMulti(seed, measure.look.text, measure.look.font, measure.width);
}

template <typename Measuring>
RememberingLabel::Hints remembered(const Measure &key, Measuring measure)
{
    // Never freed: fonts must not outlive the application object in a static destructor.
    static auto *known = new QHash<Measure, RememberingLabel::Hints>;
    const auto found = known->constFind(key);
    if (found != known->constEnd())
        return *found;
    // Texts keep coming; forgetting them all now and then bounds the memory.
    if (known->size() >= 16384)
        known->clear();
    const RememberingLabel::Hints result = measure();
    known->insert(key, result);
    return result;
}

} // namespace

bool RememberingLabel::Look::operator==(const Look &other) const
{
    return text == other.text && font == other.font && alignment == other.alignment
        && wordWrap == other.wordWrap && margin == other.margin && indent == other.indent
        && frameWidth == other.frameWidth && contents == other.contents
        && dotsPerInch == other.dotsPerInch && measurer == other.measurer && key == other.key;
}

QSize RememberingLabel::sizeHint() const
{
    return remembers() ? hints().size : measureHints().size;
}

QSize RememberingLabel::minimumSizeHint() const
{
    if (!remembers())
        return measureHints().minimum;
    if (shownPolicy != sizePolicy())
        hintsValid = false; // QLabel measures again for another size policy
    return hints().minimum;
}

int RememberingLabel::heightForWidth(int width) const
{
    if (!remembers() || !testAttribute(Qt::WA_WState_Polished))
        return measureHeightForWidth(width);
    const Measure key { look(), minimumSize(), maximumWidth(), width };
    return remembered(key, [this, width] {
        return Hints { QSize(0, measureHeightForWidth(width)), {} };
    }).size.height();
}

RememberingLabel::Hints RememberingLabel::measureHints() const
{
    return { QLabel::sizeHint(), QLabel::minimumSizeHint() };
}

int RememberingLabel::measureHeightForWidth(int width) const
{
    return QLabel::heightForWidth(width);
}

bool RememberingLabel::remembers() const
{
    constexpr Qt::TextInteractionFlags control =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    const bool plain = textFormat() == Qt::PlainText && !(textInteractionFlags() & control)
        && pixmap().isNull() && !buddy();
    if (!plain)
        hintsValid = false;
    return plain;
}

bool RememberingLabel::event(QEvent *event)
{
    // What makes QLabel measure its size hints again.
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ContentsRectChange:
        hintsValid = false;
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

RememberingLabel::Look RememberingLabel::look() const
{
    return { text(), font(), int(alignment()), wordWrap(), margin(), indent(), frameWidth(),
        contentsMargins(), logicalDpiY(), typeid(*this), measureKey() };
}

const RememberingLabel::Hints &RememberingLabel::hints() const
{
    ensurePolished(); // the style sheet sets the font and the margins
    const Look now = look();
    if (!hintsValid || now != shownLook) {
        const Measure key { now, minimumSize(), maximumWidth(), -1 };
        shownHints = remembered(key, [this] { return measureHints(); });
        shownLook = now;
        shownPolicy = sizePolicy();
        hintsValid = true;
    }
    return shownHints;
}
