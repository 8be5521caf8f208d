#pragma once

#include "backend/firebase.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <functional>

class QBoxLayout;
class DataLabel;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QPushButton;
class QTimer;

// Display text of a record member: a string as stored, a number with up to six significant
// digits, anything else empty.
QString field(const QJsonObject &record, const QString &key);

// A new label that shows the program's own text as typed, never rendered as markup.
QLabel *plainLabel(const QString &text, const QString &styleSheet = {}, QWidget *parent = nullptr);

// A new label for backend or user data, shown as typed: its text never widens the page
// (datalabel.h).
DataLabel *dataLabel(
    const QString &text, const QString &styleSheet = {}, QWidget *parent = nullptr);

// Where an item that the program wrote itself (a server-list placeholder, a note row of a list)
// keeps its Italian source, so the translation pass can show it in any language.
constexpr int sourceTextRole = Qt::UserRole + 2;

// A centred label for a picture that Window::requestTripImage puts in place of the placeholder:
// the picture is cut at the label's edges, the label keeps the size its page gives it.
QLabel *pictureLabel(const QString &placeholder, const QString &styleSheet);

// A tool tip that shows its text as typed: tool tips take a text for rich text when
// Qt::mightBeRichText says so, and backend texts may hold markup.
QString plainToolTip(const QString &text);

// The standard icon of a button, chosen by the first stem in its Italian text.
QStyle::StandardPixmap buttonPixmap(const QString &text);

// The wide picture at the top of the Home page: banner.cpp
class VomuBanner : public QWidget
{
public:
    explicit VomuBanner(QWidget *parent = nullptr);
    ~VomuBanner() override;

    QPixmap banner; // with the patch painted in; null when the picture is missing

protected:
    void paintEvent(QPaintEvent *event) override;
};

class Window : public QMainWindow
{
public:
    Window();
    ~Window() override;

    // Shared state: window.cpp
    QFrame *sidebar = nullptr;
    QString language = QStringLiteral("it");
    Firebase firebase;
    QBoxLayout *pageLayout = nullptr;
    QLabel *accountLabel = nullptr;
    QString activeServer;
    QString currentTripKey; // outlives the detail page: the chat page shows this trip
    QString currentPage;
    QMap<QString, QJsonObject> trips;
    QNetworkAccessManager imageNetwork;
    QHash<QString, QPixmap> imageCache;
    QTimer *chatTimer = nullptr;

    // Navigation: navigation.cpp
    void showPage(QString key);
    void updateNavigationAccess();
    void signOut();
    // Stops the chat poll and schedules the widgets of the page shown for deletion.
    void clearPage();
    // Shows the top of the page area, where a page opened anew starts.
    void scrollPageToTop();

    // Page-building operations: pagetools.cpp
    QLabel *label(QString text, QString objectName = {});
    void button(QString text, std::function<void()> action, bool primary = false);
    void error(QString text);
    void decorateButton(QPushButton *button, const QString &text);

    // Server selector: serverselector.cpp
    QComboBox *serverSelector();

    // Sign-in page and Home panel: signin.cpp
    void showLogin(bool build);
    void showHomeAuth();
    // A form field appended to the page, masked for passwords.
    QLineEdit *lineEdit(const QString &placeholder, bool password = false);

    // Registration: registration.cpp
    void showRegistration(bool build);

    // Trip lists: trips.cpp
    void showTrips(QString mode);

    // Trip card: tripcard.cpp
    QFrame *tripCard(const QString &key, const QJsonObject &trip);

    // Trip pictures: pictures.cpp
    void requestTripImage(const QString &url, QLabel *label);

    // Trip detail page: tripdetail.cpp
    void showTrip(QString key);

    // Booking and favourite buttons: statebuttons.cpp
    void bindBooking(const QString &key, QPushButton *button);
    void loadBooking(const QString &key, QPushButton *button);
    void bindFavorite(const QString &key, QPushButton *button);
    void loadFavorite(const QString &key, QPushButton *button);

    // Trip chat: chat.cpp
    void showChat();

    // Inbox: inbox.cpp
    void showInbox();

    // Profile: profile.cpp
    void showProfile();

    // Language page and translation pass: language.cpp
    void showLanguageSettings();
    void translateVisibleUi();
    // The pass over scope and every widget below it, with the same rules as the whole pass.
    void translateWidgets(QWidget *scope);
    // A deferred pass over scope, or over the whole window when scope is null. One pending pass
    // serves every change made before it runs; it visits only the scopes asked for since.
    void scheduleTranslation(QWidget *scope = nullptr);
    struct TranslationQueue
    {
        bool queued = false;
        bool whole = false;
        QList<QPointer<QWidget>> scopes;
    } translationQueue;
};
