#include "window/window.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

// Rows as wide as the list: a list view measures a wrapped row without a width, so a long
// mail would make its row as wide as the mail. A word longer than the row ends in "…".
class ListWidthRows : public QStyledItemDelegate
{
public:
    explicit ListWidthRows(QListView *list)
        : QStyledItemDelegate(list)
        , list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem inRow(option);
        const int width = list->viewport()->width() - 2 * list->spacing();
        inRow.rect.setWidth(width);
        return QStyledItemDelegate::sizeHint(inRow, index).boundedTo(QSize(width, QWIDGETSIZE_MAX));
    }

private:
    QListView *const list;
};

} // namespace

void Window::showInbox()
{
    auto *list = new QListWidget;
    // Mails are written by others: their rows wrap within the list, and each row's tool tip
    // holds the whole mail.
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    list->setItemDelegate(new ListWidthRows(list));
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
            for (const records::Mail &mail : mails) {
                const QString text = mail.sender + QStringLiteral(" — ") + mail.subject
                    + QLatin1Char('\n') + mail.body;
                guard->addItem(text);
                guard->item(guard->count() - 1)->setToolTip(plainToolTip(text));
            }
            // Rows are items, which the pass leaves as they are; it follows every rebuild anyway.
            scheduleTranslation(guard);
        });
}
