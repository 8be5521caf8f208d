/*
 * Translates the client's Italian interface texts into English, Russian or Polish at run time.
 * vomuTranslate tries three steps in order: an exact dictionary row, then a fixed beginning
 * followed by a value, then the per-person price ending. A text that matches none of them comes
 * back unchanged, and so does any text when the language is "it". Both lookup tables are hashes
 * built lazily from constant row arrays. Each is keyed by the Italian text and holds the other
 * three texts in the order English, Russian, Polish. columnOf maps a language code to that
 * position, and vomuTranslationKeys lists the dictionary's Italian keys.
 */
#include "translation/translation.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <iterator>

namespace {

// One text in four languages. The italian member is the lookup key, and the other three become the
// table value in member order; columnOf's numbers index that order.
struct Row
{
    // Each member points to a null-terminated UTF-16 literal; fromUtf16 is given no length, so it
    // reads up to that terminator.
    const char16_t *italian;
    const char16_t *english;
    const char16_t *russian;
    const char16_t *polish;
};

// clang-format off
// One row a line, numbered in build order, so that each key reads beside its three texts; the
// formatter would spread the long rows over several lines. Row 111 repeats row 45 on purpose:
// the later row wins, with the same texts.
constexpr Row dictionaryRows[] = {
    /*   1 */ { u"Home", u"Home", u"Главная", u"Strona główna" },
    /*   2 */ { u"Viaggi", u"Trips", u"Путешествия", u"Podróże" },
    /*   3 */ { u"Preferiti", u"Favorites", u"Избранное", u"Ulubione" },
    /*   4 */ { u"Prenotazioni", u"Bookings", u"Бронирования", u"Rezerwacje" },
    /*   5 */ { u"Chat", u"Chat", u"Чат", u"Czat" },
    /*   6 */ { u"Inbox", u"Inbox", u"Входящие", u"Odebrane" },
    /*   7 */ { u"Profilo", u"Profile", u"Профиль", u"Profil" },
    /*   8 */ { u"Esci", u"Sign out", u"Выйти", u"Wyloguj się" },
    /*   9 */ { u"Ospite", u"Guest", u"Гость", u"Gość" },
    /*  10 */ { u"Lingua", u"Language", u"Язык", u"Język" },
    /*  11 */ { u"Lingua dell’applicazione", u"Application language", u"Язык приложения", u"Język aplikacji" },
    /*  12 */ { u"Scegli la lingua desiderata", u"Choose your preferred language", u"Выберите язык интерфейса", u"Wybierz preferowany język" },
    /*  13 */ { u"La scelta viene salvata su questo computer.", u"Your choice is saved on this computer.", u"Выбор сохраняется на этом компьютере.", u"Wybór zostanie zapisany na tym komputerze." },
    /*  14 */ { u"Accedi", u"Sign in", u"Войти", u"Zaloguj się" },
    /*  15 */ { u"Registrati", u"Register", u"Регистрация", u"Zarejestruj się" },
    /*  16 */ { u"Accedi o registrati ad VOMU", u"Sign in or register with VOMU", u"Войдите или зарегистрируйтесь в VOMU", u"Zaloguj się lub zarejestruj w VOMU" },
    /*  17 */ { u"Accedi ad VOMU", u"Sign in to VOMU", u"Вход в VOMU", u"Zaloguj się do VOMU" },
    /*  18 */ { u"Registrazione VOMU Client", u"VOMU Client registration", u"Регистрация VOMU Client", u"Rejestracja VOMU Client" },
    /*  19 */ { u"Nome visualizzato", u"Display name", u"Отображаемое имя", u"Nazwa wyświetlana" },
    /*  20 */ { u"Conferma password", u"Confirm password", u"Подтвердите пароль", u"Potwierdź hasło" },
    /*  21 */ { u"Password (minimo 6 caratteri)", u"Password (at least 6 characters)", u"Пароль (не менее 6 символов)", u"Hasło (co najmniej 6 znaków)" },
    /*  22 */ { u"Crea un nuovo account", u"Create a new account", u"Создать новый аккаунт", u"Utwórz nowe konto" },
    /*  23 */ { u"Crea un account, verifica l’email e richiedi un codice personale per il server selezionato.", u"Create an account, verify your email and request a personal code for the selected server.", u"Создайте аккаунт, подтвердите почту и запросите код выбранного сервера.", u"Utwórz konto, potwierdź e-mail i poproś o kod wybranego serwera." },
    /*  24 */ { u"Seleziona un server...", u"Select a server...", u"Выберите сервер...", u"Wybierz serwer..." },
    /*  25 */ { u"Caricamento server...", u"Loading servers...", u"Загрузка серверов...", u"Wczytywanie serwerów..." },
    /*  26 */ { u"Aggiorna elenco server", u"Refresh server list", u"Обновить список серверов", u"Odśwież listę serwerów" },
    /*  27 */ { u"Nessun server disponibile", u"No servers available", u"Нет доступных серверов", u"Brak dostępnych serwerów" },
    /*  28 */ { u"Visualizza dettagli", u"View details", u"Подробнее", u"Zobacz szczegóły" },
    /*  29 */ { u"Descrizione", u"Description", u"Описание", u"Opis" },
    /*  30 */ { u"PREZZO A PERSONA", u"PRICE PER PERSON", u"ЦЕНА ЗА ЧЕЛОВЕКА", u"CENA ZA OSOBĘ" },
    /*  31 */ { u"Su richiesta", u"On request", u"По запросу", u"Na zapytanie" },
    /*  32 */ { u"Viaggio VOMU", u"VOMU trip", u"Путешествие VOMU", u"Podróż VOMU" },
    /*  33 */ { u"Accedi per prenotare", u"Sign in to book", u"Войдите, чтобы забронировать", u"Zaloguj się, aby zarezerwować" },
    /*  34 */ { u"Chat viaggio", u"Trip chat", u"Чат путешествия", u"Czat podróży" },
    /*  35 */ { u"▣  Prenota", u"▣  Book", u"▣  Забронировать", u"▣  Rezerwuj" },
    /*  36 */ { u"✓  Annulla prenotazione", u"✓  Cancel booking", u"✓  Отменить бронирование", u"✓  Anuluj rezerwację" },
    /*  37 */ { u"♡  Aggiungi ai preferiti", u"♡  Add to favorites", u"♡  В избранное", u"♡  Dodaj do ulubionych" },
    /*  38 */ { u"♥  Rimuovi dai preferiti", u"♥  Remove from favorites", u"♥  Удалить из избранного", u"♥  Usuń z ulubionych" },
    /*  39 */ { u"‹  Torna ai viaggi", u"‹  Back to trips", u"‹  К путешествиям", u"‹  Powrót do podróży" },
    /*  40 */ { u"🔎  Cerca destinazione, data o organizzatore...", u"🔎  Search destination, date or organizer...", u"🔎  Поиск направления, даты или организатора...", u"🔎  Szukaj celu, daty lub organizatora..." },
    /*  41 */ { u"Aggiorna preferiti", u"Refresh favorites", u"Обновить избранное", u"Odśwież ulubione" },
    /*  42 */ { u"Accedi a Firebase", u"Sign in to Firebase", u"Войти в Firebase", u"Zaloguj się do Firebase" },
    /*  43 */ { u"Stato email non disponibile", u"Email status unavailable", u"Статус почты недоступен", u"Status e-maila niedostępny" },
    /*  44 */ { u"✓ Email verificata", u"✓ Email verified", u"✓ Почта подтверждена", u"✓ E-mail potwierdzony" },
    /*  45 */ { u"Email non verificata", u"Email not verified", u"Почта не подтверждена", u"E-mail niepotwierdzony" },
    /*  46 */ { u"Caricamento preferiti...", u"Loading favorites...", u"Загрузка избранного...", u"Wczytywanie ulubionych..." },
    /*  47 */ { u"Errore preferiti - riprova", u"Favorites error - retry", u"Ошибка избранного — повторите", u"Błąd ulubionych — spróbuj ponownie" },
    /*  48 */ { u"Caricamento prenotazione...", u"Loading booking...", u"Загрузка бронирования...", u"Wczytywanie rezerwacji..." },
    /*  49 */ { u"Errore prenotazione - riprova", u"Booking error - retry", u"Ошибка бронирования — повторите", u"Błąd rezerwacji — spróbuj ponownie" },
    /*  50 */ { u"Salvataggio in Firebase...", u"Saving to Firebase...", u"Сохранение в Firebase...", u"Zapisywanie w Firebase..." },
    /*  51 */ { u"Aggiornamento prenotazione...", u"Updating booking...", u"Обновление бронирования...", u"Aktualizowanie rezerwacji..." },
    /*  52 */ { u"Codice di verifica ricevuto via email", u"Verification code received by email", u"Код подтверждения из письма", u"Kod weryfikacyjny z wiadomości e-mail" },
    /*  53 */ { u"2 · Ho verificato l'email", u"2 · I verified my email", u"2 · Я подтвердил почту", u"2 · Potwierdziłem e-mail" },
    /*  54 */ { u"3 · Richiedi codice server", u"3 · Request server code", u"3 · Запросить код сервера", u"3 · Poproś o kod serwera" },
    /*  55 */ { u"4 · Verifica codice e accedi", u"4 · Verify code and sign in", u"4 · Проверить код и войти", u"4 · Zweryfikuj kod i zaloguj się" },
    /*  56 */ { u"Aggiorna elenco", u"Refresh list", u"Обновить список", u"Odśwież listę" },
    /*  57 */ { u"Seleziona un viaggio dalla pagina Viaggi per aprire la chat.", u"Select a trip from Trips to open its chat.", u"Выберите путешествие в разделе «Путешествия», чтобы открыть чат.", u"Wybierz podróż w sekcji Podróże, aby otworzyć czat." },
    /*  58 */ { u"1 · Crea account", u"1 · Create account", u"1 · Создать аккаунт", u"1 · Utwórz konto" },
    /*  59 */ { u"Configurazione Firebase", u"Firebase configuration", u"Настройка Firebase", u"Konfiguracja Firebase" },
    /*  60 */ { u"Verifica firebase.json nel progetto e ricompila VOMUClient.exe.", u"Check firebase.json in the project and rebuild VOMUClient.exe.", u"Проверьте firebase.json в проекте и пересоберите VOMUClient.exe.", u"Sprawdź firebase.json w projekcie i ponownie skompiluj VOMUClient.exe." },
    /*  61 */ { u"Benvenuto in VOMU Client", u"Welcome to VOMU Client", u"Добро пожаловать в VOMU Client", u"Witamy w VOMU Client" },
    /*  62 */ { u"🌍  Scopri nuove destinazioni", u"🌍  Discover new destinations", u"🌍  Открывайте новые направления", u"🌍  Odkrywaj nowe miejsca" },
    /*  63 */ { u"✈  Organizza i tuoi viaggi", u"✈  Organize your trips", u"✈  Планируйте путешествия", u"✈  Organizuj podróże" },
    /*  64 */ { u"💬  Comunica in tempo reale", u"💬  Communicate in real time", u"💬  Общайтесь в реальном времени", u"💬  Rozmawiaj w czasie rzeczywistym" },
    /*  65 */ { u"🔐  Un ambiente organizzato e sicuro", u"🔐  An organized and secure environment", u"🔐  Организованная и безопасная среда", u"🔐  Zorganizowane i bezpieczne środowisko" },
    /*  66 */ { u"🖥  Un ecosistema multipiattaforma", u"🖥  A cross-platform ecosystem", u"🖥  Мультиплатформенная экосистема", u"🖥  Ekosystem wieloplatformowy" },
    /*  67 */ { u"🚀  Il viaggio inizia qui", u"🚀  Your journey starts here", u"🚀  Путешествие начинается здесь", u"🚀  Podróż zaczyna się tutaj" },
    /*  68 */ { u"Scopri il mondo. Condividi esperienze. Viaggia con VOMU.", u"Discover the world. Share experiences. Travel with VOMU.", u"Открывайте мир. Делитесь впечатлениями. Путешествуйте с VOMU.", u"Odkrywaj świat. Dziel się doświadczeniami. Podróżuj z VOMU." },
    /*  69 */ { u"Visita il sito ufficiale  ↗", u"Visit the official website  ↗", u"Официальный сайт  ↗", u"Odwiedź oficjalną stronę  ↗" },
    /*  70 */ { u"Contattaci  ✉", u"Contact us  ✉", u"Свяжитесь с нами  ✉", u"Skontaktuj się z nami  ✉" },
    /*  71 */ { u"Esplora i viaggi pubblici. Accedi per prenotare e chattare.", u"Explore public trips. Sign in to book and chat.", u"Смотрите открытые путешествия. Войдите, чтобы бронировать и общаться в чате.", u"Przeglądaj publiczne podróże. Zaloguj się, aby rezerwować i czatować." },
    /*  72 */ { u"Doppio clic su un viaggio per aprire i dettagli", u"Double-click a trip to open its details", u"Дважды щёлкните путешествие, чтобы открыть подробности", u"Kliknij dwukrotnie podróż, aby otworzyć szczegóły" },
    /*  73 */ { u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno.", u"No favorite trips. Open Trips and select ♡ Favorites to save one.", u"Нет избранных поездок. Откройте «Путешествия» и нажмите ♡, чтобы сохранить поездку.", u"Brak ulubionych podróży. Otwórz Podróże i kliknij ♡, aby zapisać podróż." },
    /*  74 */ { u"Per sicurezza è consentito accedere soltanto ai server già verificati per il tuo account.", u"For your security, you can sign in only to servers already verified for your account.", u"В целях безопасности вход возможен только на серверы, уже подтверждённые для вашего аккаунта.", u"Ze względów bezpieczeństwa możesz logować się tylko do serwerów już zweryfikowanych dla Twojego konta." },
    /*  75 */ { u"Elenco non disponibile", u"List unavailable", u"Список недоступен", u"Lista niedostępna" },
    /*  76 */ { u"ID server Firebase: %1", u"Firebase server ID: %1", u"ID сервера Firebase: %1", u"Identyfikator serwera Firebase: %1" },
    /*  77 */ { u"Inserisci il server.", u"Select a server.", u"Выберите сервер.", u"Wybierz serwer." },
    /*  78 */ { u"Server non autorizzato per questo account. Completa la verifica del server nell'app Android.", u"Server not authorized for this account. Complete the server verification in the Android app.", u"Сервер не разрешён для этого аккаунта. Завершите подтверждение сервера в приложении для Android.", u"Serwer nie jest autoryzowany dla tego konta. Dokończ weryfikację serwera w aplikacji na Androida." },
    /*  79 */ { u"Crea un account, verifica l'email e richiedi un codice personale per il server selezionato.", u"Create an account, verify your email and request a personal code for the selected server.", u"Создайте учётную запись, подтвердите почту и запросите личный код выбранного сервера.", u"Utwórz konto, potwierdź adres e-mail i poproś o osobisty kod wybranego serwera." },
    /*  80 */ { u"1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice server.  4. Conferma il codice.", u"1. Create account.  2. Verify email.  3. Request server code.  4. Confirm code.", u"1. Создайте аккаунт.  2. Подтвердите почту.  3. Запросите код сервера.  4. Подтвердите код.", u"1. Utwórz konto.  2. Potwierdź e-mail.  3. Poproś o kod serwera.  4. Potwierdź kod." },
    /*  81 */ { u"Email non ancora verificata.", u"Email not verified yet.", u"Почта ещё не подтверждена.", u"E-mail nie jest jeszcze potwierdzony." },
    /*  82 */ { u"Email verificata. Ora richiedi il codice server.", u"Email verified. Now request the server code.", u"Почта подтверждена. Теперь запросите код сервера.", u"E-mail potwierdzony. Teraz poproś o kod serwera." },
    /*  83 */ { u"Seleziona un server.", u"Select a server.", u"Выберите сервер.", u"Wybierz serwer." },
    /*  84 */ { u"Verifica prima la tua email.", u"Verify your email first.", u"Сначала подтвердите почту.", u"Najpierw potwierdź e-mail." },
    /*  85 */ { u"Richiesta inviata. Controlla l'email per il codice.", u"Request sent. Check your email for the code.", u"Запрос отправлен. Код придёт вам на почту.", u"Prośba wysłana. Kod znajdziesz w wiadomości e-mail." },
    /*  86 */ { u"Inserisci server e codice.", u"Enter the server and the code.", u"Укажите сервер и код.", u"Podaj serwer i kod." },
    /*  87 */ { u"Torna al login", u"Back to sign in", u"Вернуться ко входу", u"Powrót do logowania" },
    /*  88 */ { u"Vai ai viaggi", u"Go to trips", u"Перейти к путешествиям", u"Przejdź do podróży" },
    /*  89 */ { u"Chat del viaggio", u"Trip chat", u"Чат путешествия", u"Czat podróży" },
    /*  90 */ { u"Torna al viaggio", u"Back to the trip", u"Вернуться к путешествию", u"Wróć do podróży" },
    /*  91 */ { u"Scrivi un messaggio...", u"Write a message...", u"Напишите сообщение...", u"Napisz wiadomość..." },
    /*  92 */ { u"Nessun messaggio. Inizia la conversazione!", u"No messages yet. Start the conversation!", u"Сообщений пока нет. Начните разговор!", u"Brak wiadomości. Rozpocznij rozmowę!" },
    /*  93 */ { u"Partecipante", u"Participant", u"Участник", u"Uczestnik" },
    /*  94 */ { u"Tu", u"You", u"Вы", u"Ty" },
    /*  95 */ { u"Il tuo profilo VOMU", u"Your VOMU profile", u"Ваш профиль VOMU", u"Twój profil VOMU" },
    /*  96 */ { u"Accedi per visualizzare il tuo account, le informazioni personali e il server attivo.", u"Sign in to view your account, personal information and active server.", u"Войдите, чтобы увидеть свой аккаунт, личные данные и активный сервер.", u"Zaloguj się, aby zobaczyć swoje konto, dane osobowe i aktywny serwer." },
    /*  97 */ { u"Il mio profilo", u"My profile", u"Мой профиль", u"Mój profil" },
    /*  98 */ { u"Gestisci il tuo account VOMU Client", u"Manage your VOMU Client account", u"Управляйте учётной записью VOMU Client", u"Zarządzaj kontem VOMU Client" },
    /*  99 */ { u"ACCOUNT VOMU CLIENT", u"VOMU CLIENT ACCOUNT", u"УЧЁТНАЯ ЗАПИСЬ VOMU CLIENT", u"KONTO VOMU CLIENT" },
    /* 100 */ { u"Verifica email in corso…", u"Checking email verification…", u"Проверка подтверждения почты…", u"Sprawdzanie weryfikacji e-mail…" },
    /* 101 */ { u"Informazioni personali", u"Personal information", u"Личные данные", u"Dane osobowe" },
    /* 102 */ { u"Server attivo", u"Active server", u"Активный сервер", u"Aktywny serwer" },
    /* 103 */ { u"ID account", u"Account ID", u"ID аккаунта", u"Identyfikator konta" },
    /* 104 */ { u"Cambia server", u"Change server", u"Сменить сервер", u"Zmień serwer" },
    /* 105 */ { u"Aggiorna profilo", u"Refresh profile", u"Обновить профиль", u"Odśwież profil" },
    /* 106 */ { u"Per accedere a un nuovo server è necessaria la verifica tramite il sistema VOMU.", u"Access to a new server requires verification through VOMU.", u"Для доступа к новому серверу требуется подтверждение через VOMU.", u"Dostęp do nowego serwera wymaga weryfikacji w systemie VOMU." },
    /* 107 */ { u"Login", u"Sign in", u"Войти", u"Zaloguj się" },
    /* 108 */ { u"Password", u"Password", u"Пароль", u"Hasło" },
    /* 109 */ { u"Email", u"Email", u"Эл. почта", u"E-mail" },
    /* 110 */ { u"Account creato. Invia e verifica l'email.", u"Account created. Send and verify your email.", u"Аккаунт создан. Отправьте письмо и подтвердите почту.", u"Konto utworzone. Wyślij i potwierdź e-mail." },
    /* 111 */ { u"Email non verificata", u"Email not verified", u"Почта не подтверждена", u"E-mail niepotwierdzony" },
    /* 112 */ { u"Invia messaggio", u"Send message", u"Отправить сообщение", u"Wyślij wiadomość" },
    // Texts of the window that the rows above leave out; the profile captions are shown upper-cased.
    /* 113 */ { u"Seleziona il server verificato e accedi con il tuo account Firebase.", u"Select your verified server and sign in with your Firebase account.", u"Выберите подтверждённый сервер и войдите в свой аккаунт Firebase.", u"Wybierz zweryfikowany serwer i zaloguj się na swoje konto Firebase." },
    /* 114 */ { u"Accedi al tuo account VOMU Client oppure crea un nuovo account.", u"Sign in to your VOMU Client account or create a new one.", u"Войдите в свою учётную запись VOMU Client или создайте новую.", u"Zaloguj się na swoje konto VOMU Client lub utwórz nowe." },
    /* 115 */ { u"Email inviata. Apri il link di verifica prima di richiedere il codice server.", u"Email sent. Open the verification link before requesting the server code.", u"Письмо отправлено. Откройте ссылку для подтверждения, прежде чем запрашивать код сервера.", u"Wiadomość e-mail wysłana. Otwórz link weryfikacyjny, zanim poprosisz o kod serwera." },
    /* 116 */ { u"Codice elaborato, ma il server non risulta ancora autorizzato. Controlla il backend.", u"Code processed, but the server is not authorized yet. Check the backend.", u"Код обработан, но сервер ещё не авторизован. Проверьте бэкенд.", u"Kod przetworzony, ale serwer nie jest jeszcze autoryzowany. Sprawdź backend." },
    /* 117 */ { u"Invia", u"Send", u"Отправить", u"Wyślij" },
    /* 118 */ { u"EMAIL", u"EMAIL", u"ЭЛ. ПОЧТА", u"E-MAIL" },
    /* 119 */ { u"SERVER ATTIVO", u"ACTIVE SERVER", u"АКТИВНЫЙ СЕРВЕР", u"AKTYWNY SERWER" },
    /* 120 */ { u"ID ACCOUNT", u"ACCOUNT ID", u"ID АККАУНТА", u"IDENTYFIKATOR KONTA" },
};

// Fixed beginnings of texts that end in a value (a server id, a name, an e-mail, an error text).
constexpr Row prefixRows[] = {
    { u"Server attivo: ",                              u"Active server: ",            u"Активный сервер: ",          u"Aktywny serwer: " },
    { u"I viaggi salvati tra i preferiti del server ", u"Favorite trips on server ",  u"Избранные поездки сервера ", u"Ulubione podróże na serwerze " },
    { u"✈  Organizzatore: ",                           u"✈  Organizer: ",             u"✈  Организатор: ",           u"✈  Organizator: " },
    { u"Account: ",                                    u"Account: ",                  u"Аккаунт: ",                  u"Konto: " },
    { u"Server: ",                                     u"Server: ",                   u"Сервер: ",                   u"Serwer: " },
    { u"Chat del viaggio  •  ",                        u"Trip chat  •  ",             u"Чат путешествия  •  ",       u"Czat podróży  •  " },
    { u"Account creato. Profilo: ",                    u"Account created. Profile: ", u"Аккаунт создан. Профиль: ",  u"Konto utworzone. Profil: " },
};

// A price per person: the tail after the euro sign is replaced, the price and " €" stay.
constexpr QStringView priceSuffix = u" € / persona";
// chopped() drops exactly this many characters from the end, so the value must equal the length of
// the part of priceSuffix after "€". priceSuffix is twelve long, and its leading " €" is kept in
// the result.
constexpr qsizetype replacedTail = 10; // " / persona"
// Indexed by columnOf's result, so the order must stay English, Russian, Polish, matching Row's
// members after italian.
constexpr QStringView priceTails[] = { u" / person", u" / чел.", u" / osobę" };
// clang-format on

using Table = QHash<QString, QStringList>;

// Turns a row array into a hash from the Italian text to a three-element list; N, the array's
// length, is taken from its type and only sizes the reservation.
template <std::size_t N> Table buildTable(const Row (&rows)[N])
{
    Table table;
    // Reserving N slots up front avoids any rehash while the rows go in; the repeated key leaves
    // one slot spare.
    table.reserve(qsizetype(N));
    // fromUtf16 builds QStrings from the literals; the key is the Italian text, and the value list
    // keeps Row's member order.
    for (const Row &row : rows) {
        // insert, not emplace-if-absent: a repeated key takes the later row's texts.
        table.insert(QString::fromUtf16(row.italian),
            { QString::fromUtf16(row.english), QString::fromUtf16(row.russian),
                QString::fromUtf16(row.polish) });
    }
    return table;
}

// Function-local statics: built once, by the first caller that needs them, and a second
// caller waits for the first to finish; read-only afterwards.
const Table &dictionary()
{
    // Because the repeated row replaces its earlier twin, this table ends up with one key fewer
    // than dictionaryRows has rows.
    static const Table table = buildTable(dictionaryRows);
    return table;
}

const Table &prefixes()
{
    // Seven beginnings. This table is iterated rather than looked up, so its size sets the cost of
    // every text that misses the dictionary.
    static const Table table = buildTable(prefixRows);
    return table;
}

// Codes are two letters; comparing them by hand keeps a dictionary hit close to the cost of
// the bare hash lookup.
bool isCode(const QString &language, char16_t first, char16_t second)
{
    // Example: "it" matches 'i' and 't', while "IT" fails on case and "it_IT" fails on size, so
    // neither counts as Italian.
    return language.size() == 2 && language.at(0) == first && language.at(1) == second;
}

// Gives the index into a table value and into priceTails: 0 for "en", 1 for "ru", and 2, the
// Polish column, for everything else; vomuTranslate returns before this for "it".
int columnOf(const QString &language)
{
    if (isCode(language, u'e', u'n'))
        return 0;
    if (isCode(language, u'r', u'u'))
        return 1;
    return 2; // every other code, "EN", "de" and the empty one included
}

} // namespace

// Each step returns at its first match, so a text that is a whole dictionary key is never treated
// as a beginning or a price. Example: "Server attivo" takes its dictionary row, while "Server
// attivo: " followed by a value takes the prefix row.
QString vomuTranslate(const QString &text, const QString &language)
{
    // Every key already is the Italian text, so no lookup is needed; the input is returned as
    // given even when it matches nothing.
    if (isCode(language, u'i', u't'))
        return text;

    // The dictionary is built on the first translation into any other language, so a session that
    // only asks for "it" never builds either table.
    const Table &words = dictionary();
    // Computed once per call and shared by all three steps, so each step picks the same language
    // column.
    const int column = columnOf(language);

    // The match is on the whole text and is case-sensitive. "EMAIL" and "Email" are separate rows,
    // and the two "Crea un account…" rows differ only in their apostrophe; a trailing space
    // misses.
    const auto hit = words.constFind(text);
    if (hit != words.constEnd())
        return hit->at(column);

    // Built only when the exact lookup misses, so texts that always hit the dictionary never build
    // this table.
    const Table &beginnings = prefixes();
    // QHash iteration order is unspecified, so the first matching beginning depends on the hash.
    // The beginnings shown never start one another, for example "Server: " and "Server attivo: ",
    // which keeps the result independent of that order. A new beginning must keep it that way.
    for (auto entry = beginnings.cbegin(); entry != beginnings.cend(); ++entry) {
        // startsWith is case-sensitive; a text equal to a beginning with nothing after it also
        // matches and yields just the translated beginning.
        if (text.startsWith(entry.key())) {
            const QString &translated = entry->at(column);
            // Example with English: "Server: 42" matches "Server: ", rest is "42", and the result
            // is "Server: 42"; in Polish it is "Serwer: 42". The value after a beginning is never
            // translated.
            const QStringView rest = QStringView(text).mid(entry.key().size());
            QString result;
            result.reserve(translated.size() + rest.size());
            // append returns the string itself, so the text is built and returned in one
            // expression; the reserve above sizes it exactly.
            return result.append(translated).append(rest);
        }
    }

    // Tried only after both other steps miss. Example with Russian: "120 € / persona" ends with
    // priceSuffix, chopped(10) leaves "120 €", and priceTails[1] gives "120 € / чел.".
    if (text.endsWith(priceSuffix)) {
        const QStringView price = QStringView(text).chopped(replacedTail);
        // Index 2 covers Polish and every unrecognised code, so such codes get " / osobę".
        const QStringView tail = priceTails[column];
        QString result;
        result.reserve(price.size() + tail.size());
        // Whatever precedes " € / persona" is kept character for character, even when it is not a
        // number.
        return result.append(price).append(tail);
    }

    // Nothing matched in any step, so the text is shown as given, whatever the language.
    return text;
}

// Lists the Italian key of each dictionary row in row order, duplicates included, so the repeated
// row's key appears twice; the beginnings and the price ending are not listed.
QStringList vomuTranslationKeys()
{
    QStringList keys;
    // Sized from the array's row count, so the list never reallocates while it fills.
    keys.reserve(qsizetype(std::size(dictionaryRows)));
    // Read from the array rather than the hash, which keeps the row order that the hash would
    // lose.
    for (const Row &row : dictionaryRows)
        keys.append(QString::fromUtf16(row.italian));
    return keys;
}
