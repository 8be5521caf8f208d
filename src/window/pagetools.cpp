#include "window/window.h"

#include "window/datalabel.h"
#include "window/rememberinglabel.h"

#include <QBoxLayout>
#include <QHash>
#include <QIcon>
#include <QJsonValue>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSize>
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

template <class Label> Label *styled(Label *label, const QString &styleSheet)
{
    if (!styleSheet.isEmpty())
        label->setStyleSheet(styleSheet);
    return label;
}

} // namespace

QLabel *plainLabel(const QString &text, const QString &styleSheet, QWidget *parent)
{
    auto *result = new RememberingLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    return styled(result, styleSheet);
}

DataLabel *dataLabel(const QString &text, const QString &styleSheet, QWidget *parent)
{
    return styled(new DataLabel(text, parent), styleSheet);
}

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Rich text that shows the escaped text, its blanks and line breaks kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}

QLabel *Window::label(QString text, QString objectName)
{
    // Pages pass backend and user data through here too.
    auto *result = dataLabel(text);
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
