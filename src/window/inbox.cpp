#include "window/window.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPointer>

void Window::showInbox()
{
    auto *list = new QListWidget;
    pageLayout->addWidget(list, 1);

    const QPointer<QListWidget> guard(list);
    firebase.get(records::mailPath(firebase.localId),
        [this, guard](const QJsonValue &value, const QString &failure) {
            // A rebuilt page fills its own list from its own request.
            if (currentPage != QStringLiteral("Inbox") || !guard || pageLayout->indexOf(guard) < 0)
                return;
            if (!failure.isEmpty()) {
                error(failure);
                return;
            }
            const QList<records::Mail> mails = records::readMails(value);
            for (const records::Mail &mail : mails)
                guard->addItem(mail.sender + QStringLiteral(" — ") + mail.subject
                    + QLatin1Char('\n') + mail.body);
            // Rows are items, which the pass leaves as they are; it follows every rebuild anyway.
            scheduleTranslation(guard);
        });
}
