/*
 * Checks the Italian-keyed translation lookup vomuTranslate and its ordered key list
 * vomuTranslationKeys with Qt Test. The Italian text is the key, "it" gives it back unchanged, and
 * "en", "ru" and "pl" read English, Russian and Polish texts. Each _data slot fills a table that
 * its partner slot runs once per row. The checks cover several threads making the first call at
 * once, whole rows, key order, the form each translation must keep, which keys may share texts,
 * upper-cased captions, and the language-code, exact-match, prefix and price-suffix rules. The
 * helpers head, tail and hasLetters serve only everyRowKeepsItsForm.
 */
#include "translation/translation.h"

#include "datarows.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// QTest runs these private slots in the order they are declared, so that order decides which slot
// makes the first call into the translation tables.
class tst_Translate : public QObject
{
    Q_OBJECT

private slots:
    // Declared first so that it runs before any other slot calls vomuTranslate.
    void firstUseFromManyThreads();
    void fullRows_data();
    void fullRows();
    void keysInBuildOrder();
    void everyRowKeepsItsForm_data();
    void everyRowKeepsItsForm();
    void onlyListedKeysShareTexts();
    void capitalisedRowsFollowTheirRows_data();
    void capitalisedRowsFollowTheirRows();
    void lookupRules_data();
    void lookupRules();
};

// Runs first, so the tables are built here: many first callers at once must all wait for one
// complete build.
void tst_Translate::firstUseFromManyThreads()
{
    // Each of the eight threads makes two calls, a prefixed text and then a plain key, so both the
    // prefix rule and the key table are hit during the first calls.
    constexpr int threadCount = 8;
    // Both vectors are sized before any thread starts and each thread writes only its own slot, so
    // the threads need no lock and no reallocation happens while they write.
    std::vector<QString> hits(threadCount);
    std::vector<QString> prefixed(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // i is captured by value because the loop keeps changing it while threads run; the vectors
        // are captured by reference so results reach the test thread.
        threads.emplace_back([i, &hits, &prefixed] {
            prefixed[i] = vomuTranslate(u"Server attivo: eu-1"_s, u"ru"_s);
            hits[i] = vomuTranslate(u"Accedi"_s, u"en"_s);
        });
    }
    // All threads are joined before any QCOMPARE, so each comparison runs on the test thread and
    // sees finished writes.
    for (std::thread &thread : threads)
        thread.join();
    // Every thread must get the complete answer; a thread that looked up a table before its build
    // finished would fail one of these comparisons.
    for (int i = 0; i < threadCount; ++i) {
        QCOMPARE(hits[i], u"Sign in"_s);
        // The same prefix-active-ru case that lookupRules checks later, here made during the first
        // calls.
        QCOMPARE(prefixed[i], u"Активный сервер: eu-1"_s);
    }
}

// Each row is named after the 1-based position of its key in vomuTranslationKeys, the same
// numbering as in keysInBuildOrder, so "row-14" is the key "Accedi". Only a selection of positions
// is listed.
void tst_Translate::fullRows_data()
{
    QTest::addColumn<QString>("italian");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("polish");

    // The key uses the typographic apostrophe; the ASCII apostrophe form is a different text and
    // is not translated (see key-11-ascii-apostrophe in lookupRules_data).
    QTest::newRow("row-11") << u"Lingua dell’applicazione"_s << u"Application language"_s
                            << u"Язык приложения"_s << u"Język aplikacji"_s;
    // "Accedi" and "Login" (row-107) give the same three texts, one of the three pairs that
    // onlyListedKeysShareTexts allows.
    QTest::newRow("row-14") << u"Accedi"_s << u"Sign in"_s << u"Войти"_s << u"Zaloguj się"_s;
    QTest::newRow("row-16") << u"Accedi o registrati ad VOMU"_s
                            << u"Sign in or register with VOMU"_s
                            << u"Войдите или зарегистрируйтесь в VOMU"_s
                            << u"Zaloguj się lub zarejestruj w VOMU"_s;
    QTest::newRow("row-17") << u"Accedi ad VOMU"_s << u"Sign in to VOMU"_s << u"Вход в VOMU"_s
                            << u"Zaloguj się do VOMU"_s;
    QTest::newRow("row-18") << u"Registrazione VOMU Client"_s << u"VOMU Client registration"_s
                            << u"Регистрация VOMU Client"_s << u"Rejestracja VOMU Client"_s;
    // Differs from row-79 only in its apostrophe; the English texts match but the Russian and
    // Polish ones differ, so the two keys do not count as sharing texts.
    QTest::newRow("row-23")
        << u"Crea un account, verifica l’email e richiedi un codice personale per il server selezionato."_s
        << u"Create an account, verify your email and request a personal code for the selected server."_s
        << u"Создайте аккаунт, подтвердите почту и запросите код выбранного сервера."_s
        << u"Utwórz konto, potwierdź e-mail i poproś o kod wybranego serwera."_s;
    QTest::newRow("row-32") << u"Viaggio VOMU"_s << u"VOMU trip"_s << u"Путешествие VOMU"_s
                            << u"Podróż VOMU"_s;
    // Shares all three texts with "Chat del viaggio" (row-89), another allowed pair.
    QTest::newRow("row-34") << u"Chat viaggio"_s << u"Trip chat"_s << u"Чат путешествия"_s
                            << u"Czat podróży"_s;
    // The icon and the two spaces after it must come through unchanged in every language, as
    // head() and the double-space count in everyRowKeepsItsForm require.
    QTest::newRow("row-35") << u"▣  Prenota"_s << u"▣  Book"_s << u"▣  Забронировать"_s
                            << u"▣  Rezerwuj"_s;
    QTest::newRow("row-36") << u"✓  Annulla prenotazione"_s << u"✓  Cancel booking"_s
                            << u"✓  Отменить бронирование"_s << u"✓  Anuluj rezerwację"_s;
    QTest::newRow("row-37") << u"♡  Aggiungi ai preferiti"_s << u"♡  Add to favorites"_s
                            << u"♡  В избранное"_s << u"♡  Dodaj do ulubionych"_s;
    QTest::newRow("row-38") << u"♥  Rimuovi dai preferiti"_s << u"♥  Remove from favorites"_s
                            << u"♥  Удалить из избранного"_s << u"♥  Usuń z ulubionych"_s;
    QTest::newRow("row-39") << u"‹  Torna ai viaggi"_s << u"‹  Back to trips"_s
                            << u"‹  К путешествиям"_s << u"‹  Powrót do podróży"_s;
    QTest::newRow("row-40") << u"🔎  Cerca destinazione, data o organizzatore..."_s
                            << u"🔎  Search destination, date or organizer..."_s
                            << u"🔎  Поиск направления, даты или организатора..."_s
                            << u"🔎  Szukaj celu, daty lub organizatora..."_s;
    QTest::newRow("row-44") << u"✓ Email verificata"_s << u"✓ Email verified"_s
                            << u"✓ Почта подтверждена"_s << u"✓ E-mail potwierdzony"_s;
    QTest::newRow("row-45") << u"Email non verificata"_s << u"Email not verified"_s
                            << u"Почта не подтверждена"_s << u"E-mail niepotwierdzony"_s;
    QTest::newRow("row-47") << u"Errore preferiti - riprova"_s << u"Favorites error - retry"_s
                            << u"Ошибка избранного — повторите"_s
                            << u"Błąd ulubionych — spróbuj ponownie"_s;
    QTest::newRow("row-49") << u"Errore prenotazione - riprova"_s << u"Booking error - retry"_s
                            << u"Ошибка бронирования — повторите"_s
                            << u"Błąd rezerwacji — spróbuj ponownie"_s;
    // A step number such as "2 · " is the head that every translation must keep as written.
    QTest::newRow("row-53") << u"2 · Ho verificato l'email"_s << u"2 · I verified my email"_s
                            << u"2 · Я подтвердил почту"_s << u"2 · Potwierdziłem e-mail"_s;
    QTest::newRow("row-54") << u"3 · Richiedi codice server"_s << u"3 · Request server code"_s
                            << u"3 · Запросить код сервера"_s << u"3 · Poproś o kod serwera"_s;
    QTest::newRow("row-55") << u"4 · Verifica codice e accedi"_s << u"4 · Verify code and sign in"_s
                            << u"4 · Проверить код и войти"_s
                            << u"4 · Zweryfikuj kod i zaloguj się"_s;
    QTest::newRow("row-57") << u"Seleziona un viaggio dalla pagina Viaggi per aprire la chat."_s
                            << u"Select a trip from Trips to open its chat."_s
                            << u"Выберите путешествие в разделе «Путешествия», чтобы открыть чат."_s
                            << u"Wybierz podróż w sekcji Podróże, aby otworzyć czat."_s;
    QTest::newRow("row-58") << u"1 · Crea account"_s << u"1 · Create account"_s
                            << u"1 · Создать аккаунт"_s << u"1 · Utwórz konto"_s;
    QTest::newRow("row-60")
        << u"Verifica firebase.json nel progetto e ricompila VOMUClient.exe."_s
        << u"Check firebase.json in the project and rebuild VOMUClient.exe."_s
        << u"Проверьте firebase.json в проекте и пересоберите VOMUClient.exe."_s
        << u"Sprawdź firebase.json w projekcie i ponownie skompiluj VOMUClient.exe."_s;
    QTest::newRow("row-61") << u"Benvenuto in VOMU Client"_s << u"Welcome to VOMU Client"_s
                            << u"Добро пожаловать в VOMU Client"_s << u"Witamy w VOMU Client"_s;
    QTest::newRow("row-62") << u"🌍  Scopri nuove destinazioni"_s
                            << u"🌍  Discover new destinations"_s
                            << u"🌍  Открывайте новые направления"_s
                            << u"🌍  Odkrywaj nowe miejsca"_s;
    QTest::newRow("row-63") << u"✈  Organizza i tuoi viaggi"_s << u"✈  Organize your trips"_s
                            << u"✈  Планируйте путешествия"_s << u"✈  Organizuj podróże"_s;
    QTest::newRow("row-64") << u"💬  Comunica in tempo reale"_s << u"💬  Communicate in real time"_s
                            << u"💬  Общайтесь в реальном времени"_s
                            << u"💬  Rozmawiaj w czasie rzeczywistym"_s;
    QTest::newRow("row-65") << u"🔐  Un ambiente organizzato e sicuro"_s
                            << u"🔐  An organized and secure environment"_s
                            << u"🔐  Организованная и безопасная среда"_s
                            << u"🔐  Zorganizowane i bezpieczne środowisko"_s;
    QTest::newRow("row-66")
        << u"🖥  Un ecosistema multipiattaforma"_s << u"🖥  A cross-platform ecosystem"_s
        << u"🖥  Мультиплатформенная экосистема"_s
        << u"🖥  Ekosystem wieloplatformowy"_s;
    QTest::newRow("row-67") << u"🚀  Il viaggio inizia qui"_s << u"🚀  Your journey starts here"_s
                            << u"🚀  Путешествие начинается здесь"_s
                            << u"🚀  Podróż zaczyna się tutaj"_s;
    QTest::newRow("row-68") << u"Scopri il mondo. Condividi esperienze. Viaggia con VOMU."_s
                            << u"Discover the world. Share experiences. Travel with VOMU."_s
                            << u"Открывайте мир. Делитесь впечатлениями. Путешествуйте с VOMU."_s
                            << u"Odkrywaj świat. Dziel się doświadczeniami. Podróżuj z VOMU."_s;
    QTest::newRow("row-69") << u"Visita il sito ufficiale  ↗"_s
                            << u"Visit the official website  ↗"_s << u"Официальный сайт  ↗"_s
                            << u"Odwiedź oficjalną stronę  ↗"_s;
    QTest::newRow("row-70") << u"Contattaci  ✉"_s << u"Contact us  ✉"_s << u"Свяжитесь с нами  ✉"_s
                            << u"Skontaktuj się z nami  ✉"_s;
    QTest::newRow("row-73")
        << u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s
        << u"No favorite trips. Open Trips and select ♡ Favorites to save one."_s
        << u"Нет избранных поездок. Откройте «Путешествия» и нажмите ♡, чтобы сохранить поездку."_s
        << u"Brak ulubionych podróży. Otwórz Podróże i kliknij ♡, aby zapisać podróż."_s;
    // The "%1" placeholder must stay once in each language so a later arg() call still fills it.
    QTest::newRow("row-76") << u"ID server Firebase: %1"_s << u"Firebase server ID: %1"_s
                            << u"ID сервера Firebase: %1"_s
                            << u"Identyfikator serwera Firebase: %1"_s;
    // "Inserisci il server." and "Seleziona un server." (row-83) translate alike in all three
    // languages, the third allowed pair.
    QTest::newRow("row-77") << u"Inserisci il server."_s << u"Select a server."_s
                            << u"Выберите сервер."_s << u"Wybierz serwer."_s;
    QTest::newRow("row-79")
        << u"Crea un account, verifica l'email e richiedi un codice personale per il server selezionato."_s
        << u"Create an account, verify your email and request a personal code for the selected server."_s
        << u"Создайте учётную запись, подтвердите почту и запросите личный код выбранного сервера."_s
        << u"Utwórz konto, potwierdź adres e-mail i poproś o osobisty kod wybranego serwera."_s;
    QTest::newRow("row-80")
        << u"1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice server.  4. Conferma il codice."_s
        << u"1. Create account.  2. Verify email.  3. Request server code.  4. Confirm code."_s
        << u"1. Создайте аккаунт.  2. Подтвердите почту.  3. Запросите код сервера.  4. Подтвердите код."_s
        << u"1. Utwórz konto.  2. Potwierdź e-mail.  3. Poproś o kod serwera.  4. Potwierdź kod."_s;
    QTest::newRow("row-83") << u"Seleziona un server."_s << u"Select a server."_s
                            << u"Выберите сервер."_s << u"Wybierz serwer."_s;
    QTest::newRow("row-89") << u"Chat del viaggio"_s << u"Trip chat"_s << u"Чат путешествия"_s
                            << u"Czat podróży"_s;
    QTest::newRow("row-95") << u"Il tuo profilo VOMU"_s << u"Your VOMU profile"_s
                            << u"Ваш профиль VOMU"_s << u"Twój profil VOMU"_s;
    QTest::newRow("row-98") << u"Gestisci il tuo account VOMU Client"_s
                            << u"Manage your VOMU Client account"_s
                            << u"Управляйте учётной записью VOMU Client"_s
                            << u"Zarządzaj kontem VOMU Client"_s;
    // An all-capital key; everyRowKeepsItsForm requires every translation of it to be all capitals
    // too.
    QTest::newRow("row-99") << u"ACCOUNT VOMU CLIENT"_s << u"VOMU CLIENT ACCOUNT"_s
                            << u"УЧЁТНАЯ ЗАПИСЬ VOMU CLIENT"_s << u"KONTO VOMU CLIENT"_s;
    QTest::newRow("row-100") << u"Verifica email in corso…"_s << u"Checking email verification…"_s
                             << u"Проверка подтверждения почты…"_s
                             << u"Sprawdzanie weryfikacji e-mail…"_s;
    QTest::newRow("row-106")
        << u"Per accedere a un nuovo server è necessaria la verifica tramite il sistema VOMU."_s
        << u"Access to a new server requires verification through VOMU."_s
        << u"Для доступа к новому серверу требуется подтверждение через VOMU."_s
        << u"Dostęp do nowego serwera wymaga weryfikacji w systemie VOMU."_s;
    // "Login" is already Italian-looking text, yet it is a key of its own and is translated.
    QTest::newRow("row-107") << u"Login"_s << u"Sign in"_s << u"Войти"_s << u"Zaloguj się"_s;
    // The same key as row-45 at a second position; both rows are held to identical texts, so it
    // makes no difference which row's texts the lookup keeps.
    QTest::newRow("row-111") << u"Email non verificata"_s << u"Email not verified"_s
                             << u"Почта не подтверждена"_s << u"E-mail niepotwierdzony"_s;
}

void tst_Translate::fullRows()
{
    QFETCH(QString, italian);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QFETCH(QString, polish);

    // For "it" the lookup returns the key itself.
    QCOMPARE(vomuTranslate(italian, u"it"_s), italian);
    QCOMPARE(vomuTranslate(italian, u"en"_s), english);
    QCOMPARE(vomuTranslate(italian, u"ru"_s), russian);
    QCOMPARE(vomuTranslate(italian, u"pl"_s), polish);
}

// Pins the first 112 keys to their exact texts and positions, then checks that keys after them are
// not repeated.
void tst_Translate::keysInBuildOrder()
{
    // The window's Italian literals must match these character for character.
    const QStringList expected = {
        u"Home"_s, // 1
        u"Viaggi"_s, // 2
        u"Preferiti"_s, // 3
        u"Prenotazioni"_s, // 4
        u"Chat"_s, // 5
        u"Inbox"_s, // 6
        u"Profilo"_s, // 7
        u"Esci"_s, // 8
        u"Ospite"_s, // 9
        u"Lingua"_s, // 10
        u"Lingua dell’applicazione"_s, // 11
        u"Scegli la lingua desiderata"_s, // 12
        u"La scelta viene salvata su questo computer."_s, // 13
        u"Accedi"_s, // 14
        u"Registrati"_s, // 15
        u"Accedi o registrati ad VOMU"_s, // 16
        u"Accedi ad VOMU"_s, // 17
        u"Registrazione VOMU Client"_s, // 18
        u"Nome visualizzato"_s, // 19
        u"Conferma password"_s, // 20
        u"Password (minimo 6 caratteri)"_s, // 21
        u"Crea un nuovo account"_s, // 22
        u"Crea un account, verifica l’email e richiedi un codice personale per il server selezionato."_s, // 23
        u"Seleziona un server..."_s, // 24
        u"Caricamento server..."_s, // 25
        u"Aggiorna elenco server"_s, // 26
        u"Nessun server disponibile"_s, // 27
        u"Visualizza dettagli"_s, // 28
        u"Descrizione"_s, // 29
        u"PREZZO A PERSONA"_s, // 30
        u"Su richiesta"_s, // 31
        u"Viaggio VOMU"_s, // 32
        u"Accedi per prenotare"_s, // 33
        u"Chat viaggio"_s, // 34
        u"▣  Prenota"_s, // 35
        u"✓  Annulla prenotazione"_s, // 36
        u"♡  Aggiungi ai preferiti"_s, // 37
        u"♥  Rimuovi dai preferiti"_s, // 38
        u"‹  Torna ai viaggi"_s, // 39
        u"🔎  Cerca destinazione, data o organizzatore..."_s, // 40
        u"Aggiorna preferiti"_s, // 41
        u"Accedi a Firebase"_s, // 42
        u"Stato email non disponibile"_s, // 43
        u"✓ Email verificata"_s, // 44
        u"Email non verificata"_s, // 45
        u"Caricamento preferiti..."_s, // 46
        u"Errore preferiti - riprova"_s, // 47
        u"Caricamento prenotazione..."_s, // 48
        u"Errore prenotazione - riprova"_s, // 49
        u"Salvataggio in Firebase..."_s, // 50
        u"Aggiornamento prenotazione..."_s, // 51
        u"Codice di verifica ricevuto via email"_s, // 52
        u"2 · Ho verificato l'email"_s, // 53
        u"3 · Richiedi codice server"_s, // 54
        u"4 · Verifica codice e accedi"_s, // 55
        u"Aggiorna elenco"_s, // 56
        u"Seleziona un viaggio dalla pagina Viaggi per aprire la chat."_s, // 57
        u"1 · Crea account"_s, // 58
        u"Configurazione Firebase"_s, // 59
        u"Verifica firebase.json nel progetto e ricompila VOMUClient.exe."_s, // 60
        u"Benvenuto in VOMU Client"_s, // 61
        u"🌍  Scopri nuove destinazioni"_s, // 62
        u"✈  Organizza i tuoi viaggi"_s, // 63
        u"💬  Comunica in tempo reale"_s, // 64
        u"🔐  Un ambiente organizzato e sicuro"_s, // 65
        u"🖥  Un ecosistema multipiattaforma"_s, // 66
        u"🚀  Il viaggio inizia qui"_s, // 67
        u"Scopri il mondo. Condividi esperienze. Viaggia con VOMU."_s, // 68
        u"Visita il sito ufficiale  ↗"_s, // 69
        u"Contattaci  ✉"_s, // 70
        u"Esplora i viaggi pubblici. Accedi per prenotare e chattare."_s, // 71
        u"Doppio clic su un viaggio per aprire i dettagli"_s, // 72
        u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s, // 73
        u"Per sicurezza è consentito accedere soltanto ai server già verificati per il tuo account."_s, // 74
        u"Elenco non disponibile"_s, // 75
        u"ID server Firebase: %1"_s, // 76
        u"Inserisci il server."_s, // 77
        u"Server non autorizzato per questo account. Completa la verifica del server nell'app Android."_s, // 78
        u"Crea un account, verifica l'email e richiedi un codice personale per il server selezionato."_s, // 79
        u"1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice server.  4. Conferma il codice."_s, // 80
        u"Email non ancora verificata."_s, // 81
        u"Email verificata. Ora richiedi il codice server."_s, // 82
        u"Seleziona un server."_s, // 83
        u"Verifica prima la tua email."_s, // 84
        u"Richiesta inviata. Controlla l'email per il codice."_s, // 85
        u"Inserisci server e codice."_s, // 86
        u"Torna al login"_s, // 87
        u"Vai ai viaggi"_s, // 88
        u"Chat del viaggio"_s, // 89
        u"Torna al viaggio"_s, // 90
        u"Scrivi un messaggio..."_s, // 91
        u"Nessun messaggio. Inizia la conversazione!"_s, // 92
        u"Partecipante"_s, // 93
        u"Tu"_s, // 94
        u"Il tuo profilo VOMU"_s, // 95
        u"Accedi per visualizzare il tuo account, le informazioni personali e il server attivo."_s, // 96
        u"Il mio profilo"_s, // 97
        u"Gestisci il tuo account VOMU Client"_s, // 98
        u"ACCOUNT VOMU CLIENT"_s, // 99
        u"Verifica email in corso…"_s, // 100
        u"Informazioni personali"_s, // 101
        u"Server attivo"_s, // 102
        u"ID account"_s, // 103
        u"Cambia server"_s, // 104
        u"Aggiorna profilo"_s, // 105
        u"Per accedere a un nuovo server è necessaria la verifica tramite il sistema VOMU."_s, // 106
        u"Login"_s, // 107
        u"Password"_s, // 108
        u"Email"_s, // 109
        u"Account creato. Invia e verifica l'email."_s, // 110
        u"Email non verificata"_s, // 111
        u"Invia messaggio"_s, // 112
    };
    // mid() with a length never runs past the end, so a shorter key list gives a shorter list here
    // and the comparison fails.
    const QStringList keys = vomuTranslationKeys();
    // Only the first expected.size() keys are pinned; these may repeat among themselves, as "Email
    // non verificata" does at positions 45 and 111.
    QCOMPARE(keys.mid(0, expected.size()), expected);

    // Later rows add texts of the window that the rows above leave out. Each must be a key of its
    // own: a repeated key would replace the earlier row's texts.
    const QStringList added = keys.mid(expected.size());
    // count() looks through the whole list, so a later key must also differ from every one of the
    // first 112 texts.
    for (const QString &key : added)
        QVERIFY2(keys.count(key) == 1, qPrintable(key));
}

// Makes one data row per key, duplicates included, so each position is checked even when its text
// repeats.
void tst_Translate::everyRowKeepsItsForm_data()
{
    QTest::addColumn<QString>("italian");
    const QStringList keys = vomuTranslationKeys();
    // Row names are 1-based like the fullRows names; the index is cast to qlonglong to match the
    // %lld format whatever type qsizetype is.
    for (qsizetype i = 0; i < keys.size(); ++i)
        QTest::addRow("row-%lld", qlonglong(i + 1)) << keys.at(i);
}

namespace {

// Symbols whose count, leading run and trailing run must be the same in every translation. Some of
// them take two UTF-16 units in a QString, so code below uses icon.size() rather than assuming one
// character.
const QStringList icons = { u"▣"_s, u"✓"_s, u"♡"_s, u"♥"_s, u"‹"_s, u"🔎"_s, u"🌍"_s, u"✈"_s, u"💬"_s,
    u"🔐"_s, u"🖥"_s, u"🚀"_s, u"↗"_s, u"✉"_s };

// Words that each translation must contain exactly as often as its key. Counting is by substring
// and case-sensitive, so "VOMUClient.exe" also adds one to "VOMU" and one to "Client", equally on
// both sides, while "firebase.json" does not match "Firebase".
const QStringList untranslatedWords = { u"VOMU"_s, u"Client"_s, u"CLIENT"_s, u"firebase.json"_s,
    u"Firebase"_s, u"VOMUClient.exe"_s, u"Android"_s };

// An icon and the spaces after it, or a step number ("2 · ", "1. "), at the start.
QString head(const QString &text)
{
    // The step pattern is tried before the icons: digits, then " ·" or ".", then one space,
    // anchored at the start. "2 · Ho verificato l'email" gives "2 · " and "1. Crea l'account."
    // gives "1. ".
    static const QRegularExpression step(u"^\\d+(?: ·|\\.) "_s);
    const QRegularExpressionMatch match = step.match(text);
    if (match.hasMatch())
        return match.captured();
    // Icons are tried in list order and the first match wins; all spaces after it are taken, so "▣
    // Prenota" gives "▣  " of three characters.
    for (const QString &icon : icons) {
        if (text.startsWith(icon)) {
            qsizetype end = icon.size();
            while (end < text.size() && text.at(end) == u' ')
                ++end;
            return text.left(end);
        }
    }
    // A text with neither a step number nor a leading icon has an empty head, which must then also
    // be empty for the translation.
    return {};
}

// The spaces and icon, or the closing punctuation, at the end.
QString tail(const QString &text)
{
    // An icon at the end is returned with all spaces before it, so "Contattaci  ✉" gives "  ✉".
    for (const QString &icon : icons) {
        if (text.endsWith(icon)) {
            qsizetype start = text.size() - icon.size();
            while (start > 0 && text.at(start - 1) == u' ')
                --start;
            return text.mid(start);
        }
    }
    // Otherwise the run of trailing characters from ".!?…:" is taken: "Seleziona un server..."
    // gives "..." and "ID server Firebase: %1" gives an empty tail since it ends in a digit. The
    // start > 0 bound stops at the front when the whole text is punctuation.
    qsizetype start = text.size();
    while (start > 0 && u".!?…:"_s.contains(text.at(start - 1)))
        --start;
    return text.mid(start);
}

// True when at least one character is a letter in any script, so Cyrillic counts as well as Latin.
bool hasLetters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// Runs once per key and checks every language for rules that hold whatever the wording.
void tst_Translate::everyRowKeepsItsForm()
{
    QFETCH(QString, italian);

    // Set once any language returns something other than the key; a row that comes back unchanged
    // in all three languages fails at the end.
    bool translatedSomewhere = false;
    for (const QString &language : { u"en"_s, u"ru"_s, u"pl"_s }) {
        const QString text = vomuTranslate(italian, language);
        // UTF-8 failure message naming the language and the text it produced.
        const QByteArray where = language.toUtf8() + ": " + text.toUtf8();
        translatedSomewhere = translatedSomewhere || text != italian;

        QVERIFY2(!text.isEmpty(), where);
        // No leading or trailing whitespace, which also keeps head() and tail() from being thrown
        // off by stray spaces.
        QVERIFY2(text == text.trimmed(), where);
        QVERIFY2(!text.contains(u'\n') && !text.contains(u'\t'), where);
        QVERIFY2(!text.contains(QChar(0xFE0F)), where); // no emoji variation selector
        // A triple space is forbidden outright, so the double-space count below can only match by
        // having the same number of separate "  " gaps as the key.
        QVERIFY2(!text.contains(u"   "_s), where);
        QCOMPARE(text.count(u"  "_s), italian.count(u"  "_s));
        // Matching "%1" counts keep QString::arg() filling the same number of placeholders in
        // every language.
        QCOMPARE(text.count(u"%1"_s), italian.count(u"%1"_s));
        for (const QString &icon : icons)
            QCOMPARE(text.count(icon), italian.count(icon));
        // head and tail must match the key exactly, so a translation keeps its icon and spacing,
        // step number and final punctuation, e.g. "…" in row-100.
        QCOMPARE(head(text), head(italian));
        QCOMPARE(tail(text), tail(italian));
        for (const QString &word : untranslatedWords)
            QCOMPARE(text.count(word), italian.count(word));
        // When the key is all capitals and has a letter, as "PREZZO A PERSONA" or "ACCOUNT VOMU
        // CLIENT", each translation must be all capitals too. hasLetters keeps a key without
        // letters from being treated as capitalised.
        if (italian == italian.toUpper() && hasLetters(italian))
            QCOMPARE(text, text.toUpper());
    }
    QVERIFY2(translatedSomewhere, "no language translates this row");
}

// Groups keys by their English, Russian and Polish texts and requires the only groups with more
// than one key to be the three listed pairs.
void tst_Translate::onlyListedKeysShareTexts()
{
    QMap<QStringList, QStringList> keysByTexts;
    const QStringList keys = vomuTranslationKeys();
    // The QSet drops the repeated "Email non verificata" so that one key does not form a group
    // with itself.
    for (const QString &key : QSet<QString>(keys.cbegin(), keys.cend())) {
        const QStringList texts = { vomuTranslate(key, u"en"_s), vomuTranslate(key, u"ru"_s),
            vomuTranslate(key, u"pl"_s) };
        // QMap orders QStringList keys element by element, so keys whose three texts match all
        // land in one group.
        keysByTexts[texts].append(key);
    }
    QList<QStringList> shared;
    // group is a copy, so sorting it leaves the map untouched.
    for (QStringList group : std::as_const(keysByTexts)) {
        if (group.size() > 1) {
            // Sorting inside each group and then the list of groups makes the result independent
            // of QSet iteration order.
            group.sort();
            shared.append(group);
        }
    }
    std::sort(shared.begin(), shared.end());

    // Any other pair of keys that happens to share all three texts fails this comparison, even if
    // it would be harmless.
    const QList<QStringList> expected = {
        { u"Accedi"_s, u"Login"_s },
        { u"Chat del viaggio"_s, u"Chat viaggio"_s },
        { u"Inserisci il server."_s, u"Seleziona un server."_s },
    };
    QCOMPARE(shared, expected);
}

void tst_Translate::capitalisedRowsFollowTheirRows_data()
{
    // Each caption becomes one data row, fetched below as caption.
    datarows::textRows("caption", { u"Email"_s, u"Server attivo"_s, u"ID account"_s });
}

// The profile shows these captions upper-cased; each language must read as its own row does.
void tst_Translate::capitalisedRowsFollowTheirRows()
{
    QFETCH(QString, caption);

    for (const QString &language : { u"en"_s, u"ru"_s, u"pl"_s }) {
        // For "Email" in English the upper-case key "EMAIL" must read exactly as the English text
        // of "Email" upper-cased; the same must hold for Russian and Polish.
        QCOMPARE(
            vomuTranslate(caption.toUpper(), language), vomuTranslate(caption, language).toUpper());
    }
}

// Each row gives an input text, a language code and the exact output expected.
void tst_Translate::lookupRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    // Language codes: exact and case-sensitive; anything unknown reads the Polish column.
    QTest::newRow("it-keeps-key") << u"Accedi"_s << u"it"_s << u"Accedi"_s;
    // Text that is no key comes back unchanged for "it" as well as for other codes.
    QTest::newRow("it-keeps-unknown") << u"Testo qualsiasi"_s << u"it"_s << u"Testo qualsiasi"_s;
    // Only the exact codes "it", "en" and "ru" are recognised; "EN", "IT", "de", an empty code and
    // "en " with a space all read the Polish column.
    QTest::newRow("code-EN-is-polish") << u"Accedi"_s << u"EN"_s << u"Zaloguj się"_s;
    QTest::newRow("code-Ru-is-polish") << u"Accedi"_s << u"Ru"_s << u"Zaloguj się"_s;
    QTest::newRow("code-IT-is-polish") << u"Accedi"_s << u"IT"_s << u"Zaloguj się"_s;
    QTest::newRow("code-de-is-polish") << u"Accedi"_s << u"de"_s << u"Zaloguj się"_s;
    QTest::newRow("code-empty-is-polish") << u"Accedi"_s << QString() << u"Zaloguj się"_s;
    QTest::newRow("code-en-space-is-polish") << u"Accedi"_s << u"en "_s << u"Zaloguj się"_s;

    // Keys match only the identical text.
    QTest::newRow("key-lower-case") << u"accedi"_s << u"en"_s << u"accedi"_s;
    QTest::newRow("key-upper-case") << u"ACCEDI"_s << u"en"_s << u"ACCEDI"_s;
    QTest::newRow("key-trailing-space") << u"Accedi "_s << u"en"_s << u"Accedi "_s;
    QTest::newRow("key-44-two-spaces")
        << u"✓  Email verificata"_s << u"en"_s << u"✓  Email verificata"_s;
    QTest::newRow("key-35-one-space") << u"▣ Prenota"_s << u"en"_s << u"▣ Prenota"_s;
    QTest::newRow("key-11-ascii-apostrophe")
        << u"Lingua dell'applicazione"_s << u"en"_s << u"Lingua dell'applicazione"_s;
    // Without the colon this is a plain key, not the "Server attivo: " prefix.
    QTest::newRow("key-without-colon") << u"Server attivo"_s << u"en"_s << u"Active server"_s;
    QTest::newRow("unknown-text") << u"Testo qualsiasi"_s << u"ru"_s << u"Testo qualsiasi"_s;
    // An empty or null input gives an empty result in every language, including "it".
    QTest::newRow("empty-it") << QString() << u"it"_s << QString();
    QTest::newRow("empty-en") << QString() << u"en"_s << QString();
    QTest::newRow("empty-ru") << QString() << u"ru"_s << QString();
    QTest::newRow("empty-pl") << QString() << u"pl"_s << QString();
    // A filled-in placeholder is not matched against the "%1" key, so the text stays Italian.
    QTest::newRow("placeholder-filled")
        << u"ID server Firebase: eu-1"_s << u"en"_s << u"ID server Firebase: eu-1"_s;

    // Prefixes: the beginning is translated, the rest is left exactly as it is.
    QTest::newRow("prefix-active-en")
        << u"Server attivo: eu-1"_s << u"en"_s << u"Active server: eu-1"_s;
    QTest::newRow("prefix-active-ru")
        << u"Server attivo: eu-1"_s << u"ru"_s << u"Активный сервер: eu-1"_s;
    QTest::newRow("prefix-active-pl")
        << u"Server attivo: eu-1"_s << u"pl"_s << u"Aktywny serwer: eu-1"_s;
    // A prefix with nothing after it is still translated.
    QTest::newRow("prefix-alone") << u"Server attivo: "_s << u"en"_s << u"Active server: "_s;
    // The rest is not looked up again, so a key ("Accedi") or another prefix ("Account: ") after
    // the prefix stays Italian.
    QTest::newRow("prefix-rest-is-key")
        << u"Server attivo: Accedi"_s << u"en"_s << u"Active server: Accedi"_s;
    QTest::newRow("prefix-rest-is-prefix")
        << u"Server attivo: Account: x"_s << u"ru"_s << u"Активный сервер: Account: x"_s;
    // Prefixes are case-sensitive and must start the text; lower-case or later occurrences are
    // left alone.
    QTest::newRow("prefix-lower-case")
        << u"server attivo: eu-1"_s << u"en"_s << u"server attivo: eu-1"_s;
    QTest::newRow("prefix-not-at-start")
        << u"Il Server attivo: eu-1"_s << u"en"_s << u"Il Server attivo: eu-1"_s;
    QTest::newRow("prefix-favorites-ru") << u"I viaggi salvati tra i preferiti del server eu-1"_s
                                         << u"ru"_s << u"Избранные поездки сервера eu-1"_s;
    // The prefix includes the leading icon and its two spaces, so the icon is kept and
    // "Organizzatore: " becomes "Organizator: ".
    QTest::newRow("prefix-organizer-pl")
        << u"✈  Organizzatore: Anna"_s << u"pl"_s << u"✈  Organizator: Anna"_s;
    QTest::newRow("prefix-account-pl")
        << u"Account: anna@example.com"_s << u"pl"_s << u"Konto: anna@example.com"_s;
    // In English the "Account: " prefix reads the same, so the text comes out unchanged.
    QTest::newRow("prefix-account-en")
        << u"Account: anna@example.com"_s << u"en"_s << u"Account: anna@example.com"_s;
    QTest::newRow("prefix-server-ru") << u"Server: eu-1"_s << u"ru"_s << u"Сервер: eu-1"_s;
    // Only the prefix at the very start is rewritten; "Server: " on the second line keeps its
    // Italian form even though it is a prefix on its own.
    QTest::newRow("prefix-account-two-lines")
        << u"Account: a@b.c\nServer: eu-1"_s << u"ru"_s << u"Аккаунт: a@b.c\nServer: eu-1"_s;
    // "Chat del viaggio" is both a whole key and, followed by "  •  ", a prefix.
    QTest::newRow("chat-key-pl") << u"Chat del viaggio"_s << u"pl"_s << u"Czat podróży"_s;
    QTest::newRow("chat-prefix-pl")
        << u"Chat del viaggio  •  Roma"_s << u"pl"_s << u"Czat podróży  •  Roma"_s;
    QTest::newRow("chat-prefix-alone-en")
        << u"Chat del viaggio  •  "_s << u"en"_s << u"Trip chat  •  "_s;
    // The chat prefix needs two spaces before the bullet; with one space the text is returned
    // unchanged.
    QTest::newRow("chat-one-space")
        << u"Chat del viaggio •  Roma"_s << u"en"_s << u"Chat del viaggio •  Roma"_s;
    QTest::newRow("prefix-profile-error-en")
        << u"Account creato. Profilo: Permission denied"_s << u"en"_s
        << u"Account created. Profile: Permission denied"_s;
    QTest::newRow("prefix-profile-error-ru")
        << u"Account creato. Profilo: Permission denied"_s << u"ru"_s
        << u"Аккаунт создан. Профиль: Permission denied"_s;
    // Once a prefix is applied the price suffix at the end is not rewritten, so "/ persona" stays.
    QTest::newRow("prefix-before-suffix")
        << u"Server attivo: 120 € / persona"_s << u"en"_s << u"Active server: 120 € / persona"_s;

    // Price per person: only the tail after " €" changes.
    QTest::newRow("price-en") << u"1.250 € / persona"_s << u"en"_s << u"1.250 € / person"_s;
    QTest::newRow("price-ru") << u"1.250 € / persona"_s << u"ru"_s << u"1.250 € / чел."_s;
    QTest::newRow("price-pl") << u"1.250 € / persona"_s << u"pl"_s << u"1.250 € / osobę"_s;
    // An unknown code such as "fr" reads the Polish suffix, while "it" keeps the Italian one.
    QTest::newRow("price-other-code") << u"99 € / persona"_s << u"fr"_s << u"99 € / osobę"_s;
    QTest::newRow("price-it") << u"99 € / persona"_s << u"it"_s << u"99 € / persona"_s;
    // The part before the suffix may be empty or words rather than a number.
    QTest::newRow("price-suffix-alone") << u" € / persona"_s << u"en"_s << u" € / person"_s;
    QTest::newRow("price-text-before")
        << u"Su richiesta € / persona"_s << u"en"_s << u"Su richiesta € / person"_s;
    // Any other spelling, such as a capital P, missing spaces, a trailing space, no euro sign or
    // no space before it, leaves the text unchanged.
    QTest::newRow("price-capital-p") << u"99 € / Persona"_s << u"en"_s << u"99 € / Persona"_s;
    QTest::newRow("price-no-spaces") << u"99 €/persona"_s << u"en"_s << u"99 €/persona"_s;
    QTest::newRow("price-trailing-space")
        << u"99 € / persona "_s << u"en"_s << u"99 € / persona "_s;
    QTest::newRow("price-no-euro") << u"99 / persona"_s << u"en"_s << u"99 / persona"_s;
    QTest::newRow("price-no-space-before-euro")
        << u"99€ / persona"_s << u"en"_s << u"99€ / persona"_s;
}

// Runs one lookupRules_data row and compares the whole output, so any extra or missing character
// fails.
void tst_Translate::lookupRules()
{
    QFETCH(QString, text);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    QCOMPARE(vomuTranslate(text, language), expected);
}

// Builds main without an application object, so every lookup above runs, and must work, without
// QCoreApplication.
QTEST_APPLESS_MAIN(tst_Translate)

#include "tst_translate.moc"
