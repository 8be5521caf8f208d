/*
 * Builds the main window: a fixed-width sidebar on the left and a page area that takes the rest of
 * the width, each inside its own vertical scroll area. The stored language is read first, and only
 * one of four known codes is kept. The sidebar stacks the logo, the slogan, one navigation button
 * per page key, the account label and a sign-out button. The page area's layout is stored in
 * pageLayout before the first showPage call. Construction ends by warning when the Firebase
 * configuration is not ready, updating navigation access and opening the sign-in page.
 */
#include "window/window.h"

#include "window/datalabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Applied to the whole window; rules with an object name, such as sidebar, primary or heading,
// reach only widgets given that name through setObjectName.
const char *const globalStyleSheet = R"(
    QMainWindow, QWidget { background:#091d3a; color:#eef6ff; font: 11pt 'Segoe UI'; }
    QFrame#sidebar { background:#0c2343; border-right:1px solid #244668; }
    QFrame#authCard { background:#122f52; border:1px solid #294f76; border-radius:20px; }
    QFrame#authCard QLabel { background:transparent; }
    QPushButton { background:#17375c; border:1px solid #315779; border-radius:12px; padding:11px 16px; text-align:left; }
    QPushButton:hover { background:#22517d; border-color:#76b4e8; }
    QPushButton:pressed { background:#0f2b4b; }
    QPushButton#primary { background:#91cfff; color:#09213e; font-weight:700; border:0; text-align:center; }
    QPushButton#navActive { background:#2b5e8f; border-left:4px solid #9dd9ff; font-weight:600; }
    QLineEdit,QTextEdit,QComboBox,QListWidget,QTableWidget { background:#102c4d; border:1px solid #335b82; border-radius:12px; padding:11px; }
    QLineEdit:focus, QTextEdit:focus { border:1px solid #91cfff; }
    QListWidget::item { padding:10px; border-bottom:1px solid #254467; }
    QListWidget::item:selected { background:#275887; border-radius:8px; }
    QHeaderView::section { background:#164675; color:white; padding:9px; border:0; }
    QLabel#heading { font-size:25pt; font-weight:700; color:#e8f5ff; }
    QLabel#subtitle { color:#a9c7e3; }
)";

// Appended to each scroll area's own sheet; setting add-line and sub-line to height 0 removes the
// arrow buttons and leaves only the track and handle.
const char *const scrollBarRules =
    "QScrollBar:vertical{background:#0d2546;width:11px;margin:0;}"
    "QScrollBar::handle:vertical{background:#3a6d9a;min-height:28px;border-radius:5px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

// The page area, then the sidebar's content, which scrolls when the window is shorter than it.
const char *const mainScrollAreaRule = "QScrollArea#mainScrollArea{background:#091d3a;border:0;}";
const char *const sidebarScrollAreaRule =
    "QScrollArea#sidebarScrollArea,QWidget#sidebarContent{background:#0c2343;border:0;}";

// An area that scrolls its content only vertically, with the window's scroll bar.
QScrollArea *verticalScrollArea(const QString &objectName, const char *areaRule)
{
    auto *area = new QScrollArea;
    area->setObjectName(objectName);
    // A resizable widget lets the content take the area's width, so with the horizontal bar off it
    // wraps rather than scrolling sideways.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Set on the area itself, so the area rule and the bar rules apply only to this area and its
    // children.
    area->setStyleSheet(QString::fromLatin1(areaRule) + QString::fromLatin1(scrollBarRules));
    return area;
}

// Pages scroll only vertically and data never widens them, so the page area is never narrower
// than the widest row of the program's own: the detail page's three buttons in Russian.
constexpr int leastPageWidth = 900;

} // namespace

Window::Window()
{
    // Falls back to "it" when nothing is stored under the "language" key.
    const QString stored = QSettings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient"))
                               .value(QStringLiteral("language"), QStringLiteral("it"))
                               .toString();
    static const QStringList languages = { QStringLiteral("it"), QStringLiteral("en"),
        QStringLiteral("ru"), QStringLiteral("pl") };
    // A stored code outside the list, for example "de", also becomes "it", so later code sees only
    // the four codes.
    language = languages.contains(stored) ? stored : QStringLiteral("it");

    setWindowTitle(QStringLiteral("VOMU | Client Windows"));
    resize(1180, 760);
    setWindowIcon(QIcon(QStringLiteral(":/branding/vomu-icon.png")));
    setStyleSheet(QString::fromLatin1(globalStyleSheet));

    auto *central = new QWidget;
    auto *centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    // The window needs 250 here plus the page area's minimum of 900, which is 1150 wide, so the
    // initial 1180 width leaves 30 to spare.
    sidebar->setFixedWidth(250);
    auto *sideFrameLayout = new QVBoxLayout(sidebar);
    sideFrameLayout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *sideScroll =
        verticalScrollArea(QStringLiteral("sidebarScrollArea"), sidebarScrollAreaRule);
    sideFrameLayout->addWidget(sideScroll);
    auto *sideContent = new QWidget;
    sideContent->setObjectName(QStringLiteral("sidebarContent"));
    auto *sideLayout = new QVBoxLayout(sideContent);
    sideLayout->setContentsMargins(16, 24, 16, 20);
    sideLayout->setSpacing(9);

    auto *logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedHeight(145);
    logo->setStyleSheet(QStringLiteral("background:#ffffff; border-radius:14px; padding:5px;"));
    const QPixmap logoPicture(QStringLiteral(":/branding/vomu-logo.jpg"));
    // A null pixmap, for an image that is missing or unreadable, gets the text "VOMU" instead of a
    // blank white box.
    if (logoPicture.isNull()) {
        logo->setText(QStringLiteral("VOMU"));
        // The window's light text colour would vanish on the white ground.
        logo->setStyleSheet(logo->styleSheet() + QStringLiteral(" color:#09213e;"));
    } else {
        // Fits the picture within 190 by 130 while keeping its shape: a 400 by 400 image becomes
        // 130 by 130, which sits inside the 145 fixed height.
        logo->setPixmap(
            logoPicture.scaled(190, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    sideLayout->addWidget(logo);

    auto *slogan = new QLabel(QStringLiteral("STEP VOMU FROM THE ORDINARY"));
    slogan->setWordWrap(true);
    slogan->setObjectName(QStringLiteral("subtitle"));
    sideLayout->addWidget(slogan);
    sideLayout->addSpacing(24);

    // Italian keys, which are also the first button texts; the "page" property stores the key
    // separately from the text.
    const QStringList pageKeys = { QStringLiteral("Home"), QStringLiteral("Viaggi"),
        QStringLiteral("Preferiti"), QStringLiteral("Prenotazioni"), QStringLiteral("Chat"),
        QStringLiteral("Inbox"), QStringLiteral("Profilo"), QStringLiteral("Accedi"),
        QStringLiteral("Registrati"), QStringLiteral("Lingua") };
    for (const QString &key : pageKeys) {
        auto *navButton = new QPushButton(key);
        decorateButton(navButton, key);
        navButton->setProperty("page", key);
        sideLayout->addWidget(navButton);
        // The key captured here, never the (possibly translated) text, picks the page.
        connect(navButton, &QPushButton::clicked, this, [this, key] { showPage(key); });
    }
    // Pushes the account label and the sign-out button to the bottom of the sidebar when there is
    // extra height.
    sideLayout->addStretch();

    // Shows the e-mail and the server id as typed, and never wider than the sidebar.
    accountLabel = dataLabel(QStringLiteral("Ospite"));
    accountLabel->setWordWrap(true);
    sideLayout->addWidget(accountLabel);

    auto *logout = new QPushButton(QStringLiteral("Esci"));
    logout->setProperty("vomuLogout", true);
    decorateButton(logout, QStringLiteral("Esci"));
    sideLayout->addWidget(logout);
    connect(logout, &QPushButton::clicked, this, [this] { signOut(); });
    // Called after the content is fully laid out, so the scroll area's first size matches the
    // finished sidebar.
    sideScroll->setWidget(sideContent);
    centralLayout->addWidget(sidebar, 0);

    QScrollArea *scrollArea =
        verticalScrollArea(QStringLiteral("mainScrollArea"), mainScrollAreaRule);
    // Together with the fixed sidebar width, this sets how narrow the window can become.
    scrollArea->setMinimumWidth(leastPageWidth);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(36, 30, 36, 30);
    layout->setSpacing(14);
    pageLayout = layout;
    scrollArea->setWidget(page);
    centralLayout->addWidget(scrollArea, 1);

    // The warning only informs the user; the window is still built and the sign-in page still
    // opens.
    if (!firebase.ready()) {
        QMessageBox::warning(this, QStringLiteral("Configurazione Firebase"),
            QStringLiteral("Verifica firebase.json nel progetto e ricompila "
                           "VOMUClient.exe."));
    }

    // Access is set before the first page opens, so the navigation buttons are already in their
    // correct state when "Accedi" appears.
    updateNavigationAccess();
    showPage(QStringLiteral("Accedi"));
}

Window::~Window() = default;
