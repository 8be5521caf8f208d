#include "window/window.h"

#include "translation/translation.h"
#include "window/wheelguard.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

void applyLanguage(Window *window, QComboBox *combo)
{
    window->language = combo->currentData().toString();
    {
        QSettings settings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient"));
        settings.setValue(QStringLiteral("language"), window->language);
    } // released here, which writes the value out
    // The combo box that called us is only scheduled for deletion by the rebuild.
    window->showPage(QStringLiteral("Lingua"));
    // At once, so nothing is shown in the old language until the deferred pass.
    window->translateVisibleUi();
}

// The account label holds two lines, "Account: " + e-mail and "Server: " + server id; each line
// is looked up on its own so that both prefixes change. Other labels are looked up whole, so a
// multi-line text from the backend never has single lines translated.
QString translateLines(const QString &text, const QString &language)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = vomuTranslate(line, language);
    return lines.join(u'\n');
}

// The text rule: a text that differs from what the pass wrote last was set by the program since
// and becomes the new Italian source. Returns the text the widget should show.
QString passText(QWidget *widget, const QString &current, const char *originalName,
    const char *lastName, const QString &language, bool lineByLine)
{
    const QVariant last = widget->property(lastName);
    QVariant original = widget->property(originalName);
    if (!original.isValid() || last.toString() != current) {
        original = current;
        widget->setProperty(originalName, original);
    }
    const QString source = original.toString();
    const QString translated =
        lineByLine ? translateLines(source, language) : vomuTranslate(source, language);
    // Property look-ups walk the class's property table: skip the write when nothing changes.
    if (!last.isValid() || last.toString() != translated)
        widget->setProperty(lastName, translated);
    return translated;
}

void translateServerItems(QComboBox *combo, const QString &language)
{
    const QString toolTip = vomuTranslate(QStringLiteral("ID server Firebase: %1"), language);
    for (int i = 0; i < combo->count(); ++i) {
        const QString id = combo->itemData(i, Qt::UserRole).toString();
        if (id.isEmpty()) {
            const QString source = combo->itemData(i, sourceTextRole).toString();
            if (source.isEmpty())
                continue;
            const QString translated = vomuTranslate(source, language);
            if (combo->itemText(i) != translated)
                combo->setItemText(i, translated);
        } else if (i > 0) {
            combo->setItemData(i, plainToolTip(toolTip.arg(id)), Qt::ToolTipRole);
        }
    }
}

// Rows are backend data as a rule and stay as they are; only a row that the program wrote, with
// its source kept, follows the language.
void translateListRows(QListWidget *list, const QString &language)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        const QString source = item->data(sourceTextRole).toString();
        if (source.isEmpty())
            continue;
        const QString translated = vomuTranslate(source, language);
        if (item->text() != translated)
            item->setText(translated);
    }
}

void translateTabs(QTabWidget *tabs, const QString &language)
{
    const QString signIn = vomuTranslate(QStringLiteral("Accedi"), language);
    const QString registration = vomuTranslate(QStringLiteral("Registrati"), language);
    for (int i = 0; i < tabs->count(); ++i) {
        const QString &title = i == 0 ? signIn : registration;
        if (tabs->tabText(i) != title)
            tabs->setTabText(i, title);
    }
}

// The pass's rules for one widget, by its kind; any other kind is left alone.
void translateWidget(Window &window, QWidget *widget)
{
    const QString &language = window.language;
    if (auto *text = qobject_cast<QLabel *>(widget)) {
        const QString shown = passText(text, text->text(), "vomuOriginalText", "vomuLastText",
            language, text == window.accountLabel);
        if (shown != text->text())
            text->setText(shown);
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        const QString shown =
            passText(button, button->text(), "vomuOriginalText", "vomuLastText", language, false);
        if (shown != button->text())
            button->setText(shown);
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // Only the placeholder: what the user typed is never touched.
        const QString shown = passText(edit, edit->placeholderText(), "vomuOriginalPlaceholder",
            "vomuLastPlaceholder", language, false);
        if (shown != edit->placeholderText())
            edit->setPlaceholderText(shown);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (combo->property("vomuServerSelector").toBool())
            translateServerItems(combo, language);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        translateTabs(tabs, language);
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        translateListRows(list, language);
        // The trip lists' hint on double-clicking.
        const QString shown = passText(
            list, list->toolTip(), "vomuOriginalToolTip", "vomuLastToolTip", language, false);
        if (shown != list->toolTip())
            list->setToolTip(shown);
    }
}

// Whether the whole pass would reach scope, a widget below the window, and no other scope of
// the same pass already covers it.
bool passReaches(const QWidget *scope, const QSet<const QObject *> &scopes, const Window *window)
{
    for (const QObject *up = scope->parent(); up; up = up->parent()) {
        if (up == window)
            return true;
        if (scopes.contains(up))
            return false;
    }
    return false;
}

} // namespace

void Window::showLanguageSettings()
{
    label(QStringLiteral("Scegli la lingua desiderata"), QStringLiteral("subtitle"));

    // Each language named in itself, never translated.
    auto *combo = new QComboBox;
    combo->setMinimumHeight(48);
    // A turn of the wheel while scrolling the page would switch the whole interface.
    WheelGuard::install(combo);
    combo->addItem(QStringLiteral("🇮🇹 Italiano"), QStringLiteral("it"));
    combo->addItem(QStringLiteral("🇬🇧 English"), QStringLiteral("en"));
    combo->addItem(QStringLiteral("🇷🇺 Русский"), QStringLiteral("ru"));
    combo->addItem(QStringLiteral("🇵🇱 Polski"), QStringLiteral("pl"));
    pageLayout->addWidget(combo);
    // Selected before the slot is connected, so that building the page writes nothing.
    const int current =
        combo->findData(language, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(current >= 0 ? current : 0);

    label(
        QStringLiteral("La scelta viene salvata su questo computer."), QStringLiteral("subtitle"));

    const QPointer<QComboBox> guard(combo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, guard] {
        if (guard)
            applyLanguage(this, guard);
    });
    pageLayout->addStretch(0);
}

void Window::translateVisibleUi()
{
    // Hidden widgets too: the signed-in sidebar entries and the tab not shown must be ready.
    translateWidgets(this);
}

void Window::translateWidgets(QWidget *scope)
{
    if (!scope)
        return;
    // A page that has been left waits in the page area to be deleted, as it was left: a pass
    // queued while it was shown, or one over the whole window, leaves it alone.
    const QWidget *area = pageLayout->parentWidget();
    const auto left = [this, area](const QWidget *widget) {
        return widget->parentWidget() == area && pageLayout->indexOf(widget) < 0;
    };
    for (const QWidget *up = scope; up; up = up->parentWidget()) {
        if (left(up))
            return;
    }
    // Parents before their children, in the order findChildren() gives.
    const std::function<void(QWidget *)> visit = [this, &left, &visit](QWidget *widget) {
        translateWidget(*this, widget);
        const QObjectList &children = widget->children();
        for (QObject *child : children) {
            if (child->isWidgetType() && !left(static_cast<QWidget *>(child)))
                visit(static_cast<QWidget *>(child));
        }
    };
    visit(scope); // the window itself is of no kind the pass rewrites
}

void Window::scheduleTranslation(QWidget *scope)
{
    // A list of many state buttons gets its answers one by one: a pass over the whole window
    // for each would make filling the list quadratic, so a reply asks only for what it changed.
    TranslationQueue &queue = translationQueue;
    if (!scope || scope == this) {
        queue.whole = true;
        queue.scopes.clear();
    } else if (!queue.whole) {
        queue.scopes.append(scope);
    }
    if (queue.queued)
        return;
    queue.queued = true;
    QTimer::singleShot(0, this, [this] {
        TranslationQueue due;
        std::swap(due, translationQueue);
        if (due.whole) {
            translateVisibleUi();
            return;
        }
        QSet<const QObject *> scopes;
        for (const QPointer<QWidget> &scope : std::as_const(due.scopes)) {
            if (scope)
                scopes.insert(scope);
        }
        QSet<const QObject *> done;
        for (const QPointer<QWidget> &scope : std::as_const(due.scopes)) {
            if (!scope || done.contains(scope))
                continue;
            done.insert(scope);
            if (passReaches(scope, scopes, this))
                translateWidgets(scope);
        }
    });
}
