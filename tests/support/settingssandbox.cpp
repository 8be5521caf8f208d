/*
 * Moves the user-scope native QSettings path into the sandbox's temporary folder for the sandbox's
 * lifetime, then restores the path it found. Reads and writes go through a fresh QSettings object
 * on that path each time.
 */
#include "settingssandbox.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings has no getter for its paths; this tracks the one the sandboxes have set.
QString &currentUserPath()
{
    // Starts at the generic config folder, so the outermost sandbox restores that path.
    static QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return path;
}

} // namespace

SettingsSandbox::SettingsSandbox()
    : previousPath(currentUserPath())
{
    // The tracker gets the new folder too, so a nested sandbox saves this folder as its previous
    // path.
    currentUserPath() = folder.path();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
}

SettingsSandbox::~SettingsSandbox()
{
    currentUserPath() = previousPath;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previousPath);
}

void SettingsSandbox::setValue(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient"));
    settings.setValue(key, value);
    // sync writes at once, so a QSettings opened elsewhere sees the change straight away.
    settings.sync();
}

void SettingsSandbox::remove(const QString &key)
{
    QSettings settings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient"));
    settings.remove(key);
    settings.sync();
}

bool SettingsSandbox::contains(const QString &key) const
{
    return QSettings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient")).contains(key);
}

QVariant SettingsSandbox::value(const QString &key) const
{
    return QSettings(QStringLiteral("VOMU"), QStringLiteral("VOMUClient")).value(key);
}
