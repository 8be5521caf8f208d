#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// Points the user's native settings at a private temporary folder while it lives and puts the
// previous folder back when it goes, so a test can write the client's settings without
// touching anyone else's. Sandboxes nest. The native store is a file on Linux and macOS only;
// on Windows it is the registry, which QSettings::setPath does not move.
class SettingsSandbox
{
public:
    SettingsSandbox();
    ~SettingsSandbox();
    SettingsSandbox(const SettingsSandbox &) = delete;
    SettingsSandbox &operator=(const SettingsSandbox &) = delete;

    bool isValid() const { return folder.isValid(); }
    QString path() const { return folder.path(); }

    // The client's own settings: organisation "VOMU", application "VOMUClient".
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    QVariant value(const QString &key) const; // invalid when absent

private:
    QTemporaryDir folder;
    QString previousPath;
};
