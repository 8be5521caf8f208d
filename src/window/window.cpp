#include "window/window.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMargins>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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

const char *const scrollAreaStyleSheet =
    "QScrollArea#mainScrollArea{background:#091d3a;border:0;}"
    "QScrollBar:vertical{background:#0d2546;width:11px;margin:0;}"
    "QScrollBar::handle:vertical{background:#3a6d9a;min-height:28px;border-radius:5px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

// The sidebar is 250 px wide unless a text needs more: a translated button, a long e-mail. Its
// labels wrap, which the window's minimum height does not count by itself: the sidebar asks for
// the height its labels take at its width.
class SidebarSizeKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Measured while shown only: before, the window is still being built.
        auto *frame = static_cast<QWidget *>(watched);
        if ((event->type() != QEvent::LayoutRequest && event->type() != QEvent::Show)
            || !frame->isVisible())
            return false;
        const QMargins margins = frame->contentsMargins() + frame->layout()->contentsMargins();
        int width = 250;
        const auto children = frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget *child : children) {
            // A button needs its whole text; a label its longest word, such as an e-mail.
            const int least = qobject_cast<const QPushButton *>(child)
                ? child->sizeHint().width()
                : child->minimumSizeHint().width();
            width = qMax(width, least + margins.left() + margins.right());
        }
        frame->setFixedWidth(width);
        frame->setMinimumHeight(frame->layout()->totalHeightForWidth(width));
        return false;
    }
};

} // namespace

Window::Window()
{
    const QString stored = QSettings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient"))
                               .value(QStringLiteral("language"), QStringLiteral("it"))
                               .toString();
    static const QStringList languages = { QStringLiteral("it"), QStringLiteral("en"),
        QStringLiteral("ru"), QStringLiteral("pl") };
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
    sidebar->setFixedWidth(250);
    auto *sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(16, 24, 16, 20);
    sideLayout->setSpacing(9);

    auto *logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedHeight(145);
    logo->setStyleSheet(QStringLiteral("background:#ffffff; border-radius:14px; padding:5px;"));
    const QPixmap logoPicture(QStringLiteral(":/branding/vomu-logo.jpg"));
    if (logoPicture.isNull()) {
        logo->setText(QStringLiteral("VOMU"));
        // The window's light text colour would vanish on the white ground.
        logo->setStyleSheet(logo->styleSheet() + QStringLiteral(" color:#09213e;"));
    } else {
        logo->setPixmap(
            logoPicture.scaled(190, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    sideLayout->addWidget(logo);

    auto *slogan = new QLabel(QStringLiteral("STEP VOMU FROM THE ORDINARY"));
    slogan->setWordWrap(true);
    slogan->setObjectName(QStringLiteral("subtitle"));
    sideLayout->addWidget(slogan);
    sideLayout->addSpacing(24);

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
    sideLayout->addStretch();

    accountLabel = new QLabel(QStringLiteral("Ospite"));
    accountLabel->setWordWrap(true);
    // Shows the e-mail and the server id as typed, never as markup.
    accountLabel->setTextFormat(Qt::PlainText);
    sideLayout->addWidget(accountLabel);

    auto *logout = new QPushButton(QStringLiteral("Esci"));
    logout->setProperty("vomuLogout", true);
    decorateButton(logout, QStringLiteral("Esci"));
    sideLayout->addWidget(logout);
    connect(logout, &QPushButton::clicked, this, [this] { signOut(); });
    sidebar->installEventFilter(new SidebarSizeKeeper(sidebar));
    centralLayout->addWidget(sidebar, 0);

    auto *scrollArea = new QScrollArea;
    scrollArea->setObjectName(QStringLiteral("mainScrollArea"));
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setStyleSheet(QString::fromLatin1(scrollAreaStyleSheet));
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(36, 30, 36, 30);
    layout->setSpacing(14);
    pageLayout = layout;
    scrollArea->setWidget(page);
    keepContentWidth(scrollArea);
    centralLayout->addWidget(scrollArea, 1);

    if (!firebase.ready()) {
        QMessageBox::warning(this, QStringLiteral("Configurazione Firebase"),
            QStringLiteral("Verifica firebase.json nel progetto e ricompila "
                           "VOMUClient.exe."));
    }

    updateNavigationAccess();
    showPage(QStringLiteral("Accedi"));
}

Window::~Window() = default;
