#include "window/window.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QJsonValue>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QMargins>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSize>
#include <QSizePolicy>
#include <QStyle>
#include <QTextDocument>

#include <array>
#include <utility>

QString field(const QJsonObject &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 6);
    return {};
}

namespace {

// What a plain text label's measurements depend on, its size limits aside.
struct LabelLook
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

    bool operator==(const LabelLook &other) const
    {
        return text == other.text && font == other.font && alignment == other.alignment
            && wordWrap == other.wordWrap && margin == other.margin && indent == other.indent
            && frameWidth == other.frameWidth && contents == other.contents
            && dotsPerInch == other.dotsPerInch;
    }
    bool operator!=(const LabelLook &other) const { return !(*this == other); }
};

// One measurement: a look, the size limits it was taken with, and either both size hints
// (width -1) or the height for a width.
struct LabelMeasure
{
    LabelLook look;
    QSize minimum;
    int maximumWidth = 0;
    int width = 0;

    bool operator==(const LabelMeasure &other) const
    {
        return look == other.look && minimum == other.minimum && maximumWidth == other.maximumWidth
            && width == other.width;
    }
};

size_t qHash(const LabelMeasure &measure, size_t seed = 0)
{
    return qHashMulti(seed, measure.look.text, measure.look.font, measure.width);
}

struct LabelHints
{
    QSize size; // the size hint, or the height for a width
    QSize minimum;
};

// A plain text label that remembers its measurements for every such label: measuring lays the
// text out, and a colour emoji such as the date line's calendar is decoded anew every time.
// Cards repeat their texts, and each search keystroke builds the same cards at the same widths.
// Like QLabel it keeps its size hints until what it shows changes, even when its size limits
// change meanwhile.
class RememberingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return remembers() ? hints().size : QLabel::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        if (!remembers())
            return QLabel::minimumSizeHint();
        if (shownPolicy != sizePolicy())
            hintsValid = false; // QLabel measures again for another size policy
        return hints().minimum;
    }
    int heightForWidth(int width) const override
    {
        if (!remembers() || !testAttribute(Qt::WA_WState_Polished))
            return QLabel::heightForWidth(width);
        return measured(look(), width, [this, width] {
            return LabelHints { QSize(0, QLabel::heightForWidth(width)), {} };
        }).size.height();
    }

protected:
    bool event(QEvent *event) override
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

private:
    // A text control, a picture or a buddy measure in ways the look does not cover.
    bool remembers() const
    {
        constexpr Qt::TextInteractionFlags control =
            Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
        const bool plain = textFormat() == Qt::PlainText && !(textInteractionFlags() & control)
            && pixmap().isNull() && !buddy();
        if (!plain)
            hintsValid = false;
        return plain;
    }

    LabelLook look() const
    {
        return { text(), font(), int(alignment()), wordWrap(), margin(), indent(), frameWidth(),
            contentsMargins(), logicalDpiY() };
    }

    const LabelHints &hints() const
    {
        ensurePolished(); // the style sheet sets the font and the margins
        const LabelLook now = look();
        if (!hintsValid || now != shownLook) {
            shownHints = measured(now, -1, [this] {
                const QSize minimum = QLabel::minimumSizeHint();
                return LabelHints { QLabel::sizeHint(), minimum };
            });
            shownLook = now;
            shownPolicy = sizePolicy();
            hintsValid = true;
        }
        return shownHints;
    }

    template <typename Measure>
    LabelHints measured(const LabelLook &look, int width, Measure measure) const
    {
        // Never freed: fonts must not outlive the application object in a static destructor.
        static auto *remembered = new QHash<LabelMeasure, LabelHints>;
        const LabelMeasure key { look, minimumSize(), maximumWidth(), width };
        const auto found = remembered->constFind(key);
        if (found != remembered->constEnd())
            return *found;
        // Texts keep coming; forgetting them all now and then bounds the memory.
        if (remembered->size() >= 16384)
            remembered->clear();
        const LabelHints result = measure();
        remembered->insert(key, result);
        return result;
    }

    mutable LabelLook shownLook;
    mutable LabelHints shownHints;
    mutable QSizePolicy shownPolicy;
    mutable bool hintsValid = false;
};

} // namespace

QLabel *plainLabel(const QString &text, const QString &styleSheet, QWidget *parent)
{
    auto *result = new RememberingLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    if (!styleSheet.isEmpty())
        result->setStyleSheet(styleSheet);
    return result;
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Rich text that shows the escaped text, its blanks and line breaks kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

namespace {

// Follows the minimum width of each widget placed straight in a scroll area's view: the content
// of a QScrollArea, or the item widgets of a list, which the list sizes without asking them.
class ContentWidthKeeper : public QObject
{
public:
    explicit ContentWidthKeeper(QAbstractScrollArea *area)
        : QObject(area)
        , area(area)
        , view(area->viewport())
    {
        view->installEventFilter(this);
        const auto children = view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            child->installEventFilter(this);
            measure(child);
        }
    }

protected:
    // The area is asked nothing here unless a size changed: events also come while it is
    // being destroyed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // Measured once it is shown: a child announced by its constructor is not built yet.
            if (watched == view && static_cast<QChildEvent *>(event)->child()->isWidgetType())
                static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
            break;
        case QEvent::ChildRemoved:
            if (watched == view)
                forget(static_cast<QChildEvent *>(event)->child());
            break;
        case QEvent::Show:
        case QEvent::LayoutRequest:
            // A child's layout has already been redone when its filters see the request.
            if (watched->parent() == view && watched->isWidgetType())
                measure(static_cast<QWidget *>(watched));
            break;
        case QEvent::Resize:
            // The view is resized after the area around it: both sizes are final by then.
            if (watched == view)
                apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void measure(QWidget *child)
    {
        const int width = qMax(child->minimumSizeHint().width(), child->minimumWidth());
        const auto known = widths.find(child);
        if (known != widths.end()) {
            if (*known == width)
                return;
            drop(*known);
            *known = width;
        } else {
            widths.insert(child, width);
        }
        ++counts[width];
        apply();
    }

    void forget(const QObject *child)
    {
        const auto known = widths.find(child);
        if (known == widths.end())
            return;
        drop(*known);
        widths.erase(known);
        apply();
    }

    void drop(int width)
    {
        const auto count = counts.find(width);
        if (--*count == 0)
            counts.erase(count);
    }

    void apply()
    {
        // What the frame, the margins and the scroll bar take is known once the area is laid out.
        int around = area->width() - view->width();
        if (!area->isVisible() || around < 0)
            return;
        if (counts.isEmpty()) {
            area->setMinimumWidth(0);
            return;
        }
        const QScrollBar *bar = area->verticalScrollBar();
        // Room for the bar that comes when the content grows taller.
        if (!bar->isVisible() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            around += bar->sizeHint().width();
        if (const auto *list = qobject_cast<const QListView *>(area))
            around += 2 * list->spacing();
        area->setMinimumWidth(counts.lastKey() + around);
    }

    QAbstractScrollArea *const area;
    QWidget *const view;
    QHash<const QObject *, int> widths; // child to its minimum width when last measured
    QMap<int, int> counts; // minimum width to the number of children that need it
};

} // namespace

void keepContentWidth(QAbstractScrollArea *area)
{
    if (area)
        new ContentWidthKeeper(area);
}

QLabel *Window::label(QString text, QString objectName)
{
    // Pages pass backend and user data through here too.
    auto *result = plainLabel(text);
    result->setWordWrap(true);
    if (!objectName.isEmpty())
        result->setObjectName(objectName);
    pageLayout->addWidget(result);
    return result;
}

void Window::button(QString text, std::function<void()> action, bool primary)
{
    auto *result = new QPushButton(text);
    decorateButton(result, text);
    if (primary)
        result->setObjectName(QStringLiteral("primary"));
    pageLayout->addWidget(result);
    connect(result, &QPushButton::clicked, this, [action] { action(); });
}

void Window::error(QString text)
{
    if (text.isEmpty())
        return;
    // Built by hand rather than through QMessageBox::warning so that the text is plain:
    // backend messages are shown as typed, never rendered as markup.
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("VOMU Firebase"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QStyle::StandardPixmap buttonPixmap(const QString &text)
{
    // First stem found wins, in this order: the order, not the best fit, decides.
    // One stem per row keeps that order readable.
    // clang-format off
    static const std::array<std::pair<const char *, QStyle::StandardPixmap>, 28> stems = { {
            { "home", QStyle::SP_DirHomeIcon },
            { "viagg", QStyle::SP_DriveNetIcon },
            { "destinaz", QStyle::SP_DriveNetIcon },
            { "prenot", QStyle::SP_DialogApplyButton },
            { "chat", QStyle::SP_MessageBoxInformation },
            { "messagg", QStyle::SP_MessageBoxInformation },
            { "inbox", QStyle::SP_MessageBoxInformation },
            { "profil", QStyle::SP_ComputerIcon },
            { "account", QStyle::SP_ComputerIcon },
            { "login", QStyle::SP_ComputerIcon },
            { "acced", QStyle::SP_ComputerIcon },
            { "esci", QStyle::SP_DialogCloseButton },
            { "logout", QStyle::SP_DialogCloseButton },
            { "server", QStyle::SP_BrowserReload },
            { "aggiorna", QStyle::SP_BrowserReload },
            { "verific", QStyle::SP_DialogApplyButton },
            { "codice", QStyle::SP_DialogApplyButton },
            { "sito", QStyle::SP_DirLinkIcon },
            { "web", QStyle::SP_DirLinkIcon },
            { "contatt", QStyle::SP_FileDialogInfoView },
            { "email", QStyle::SP_FileDialogInfoView },
            { "indietro", QStyle::SP_ArrowBack },
            { "torna", QStyle::SP_ArrowBack },
            { "dettagl", QStyle::SP_ArrowForward },
            { "preferit", QStyle::SP_DialogYesButton },
            { "crea", QStyle::SP_FileDialogNewFolder },
            { "registr", QStyle::SP_FileDialogNewFolder },
            { "invia", QStyle::SP_ArrowForward },
    } };
    // clang-format on
    const QString lower = text.toLower();
    for (const auto &[stem, pixmap] : stems) {
        if (lower.contains(QLatin1String(stem)))
            return pixmap;
    }
    return QStyle::SP_FileIcon;
}

void Window::decorateButton(QPushButton *button, const QString &text)
{
    if (!button)
        return;
    // The style builds a standard icon anew on every request, a good part of a trip card's
    // cost; the window's style never changes, so each icon is built once.
    // Never freed: icons must not outlive the application object in a static destructor.
    static auto *icons = new QHash<QStyle::StandardPixmap, QIcon>;
    const QStyle::StandardPixmap pixmap = buttonPixmap(text);
    auto icon = icons->find(pixmap);
    if (icon == icons->end())
        icon = icons->insert(pixmap, style()->standardIcon(pixmap));
    button->setIcon(*icon);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
}
