#include "logins/loginrecord.h"

#include "store/indexitem.h"

#include <QLocale>
#include <QUrl>

namespace folivo {

namespace {

QString text(const IndexItem& item, const QString& key)
{
    const plist::Value* v = item.value(key);
    return v && v->isString() ? v->string() : QString();
}

std::int64_t number(const IndexItem& item, const QString& key)
{
    const plist::Value* v = item.value(key);
    return v ? v->toInt(0) : 0;
}

bool on(const IndexItem& item, const QString& key)
{
    const plist::Value* v = item.value(key);
    return v && v->toBool(false);
}

int menuIndex(const IndexItem& item, const QString& key)
{
    return int(std::clamp<std::int64_t>(number(item, key), 0, 99));
}

} // namespace

LoginRecord LoginRecord::of(const IndexItem& f)
{
    LoginRecord r;
    r.url = text(f, loginkeys::URL);
    r.userID = text(f, loginkeys::UserID);
    r.userID2 = text(f, loginkeys::UserID2);
    r.password = text(f, loginkeys::Password);
    r.userIDOption = int(std::clamp<std::int64_t>(number(f, loginkeys::NewUserIDOptions), 0, 99));
    r.userIDTab = on(f, loginkeys::UserIDTabSwitch);
    r.userIDTabCount = menuIndex(f, loginkeys::UserIDTabCount);
    r.userIDReturn = on(f, loginkeys::UserIDReturnSwitch);
    r.passwordOption = int(std::clamp<std::int64_t>(number(f, loginkeys::PasswordOptions), 0, 3));
    r.passwordTab = on(f, loginkeys::PasswordTabSwitch);
    r.passwordTabCount = menuIndex(f, loginkeys::PasswordTabCount);
    r.passwordReturn = on(f, loginkeys::PasswordEnter);
    r.browser = text(f, loginkeys::Browser);
    r.browserBundleID = text(f, loginkeys::BrowserBundleID);
    r.useBuiltInBrowser = on(f, loginkeys::UseFVBrowser);
    return r;
}

bool hasLogin(const IndexItem& f)
{
    return f.has(loginkeys::URL) || f.has(loginkeys::UserID) || f.has(loginkeys::Password);
}

bool hasAnyLoginKey(const IndexItem& f)
{
    for (const auto& [key, value] : f.keys())
        if (key.startsWith(QLatin1String("website")))
            return true;
    return false;
}

bool loginNeedsMigration(const IndexItem& f)
{
    return !f.has(loginkeys::NewUserIDOptions);
}

void migrateLogin(IndexItem& f)
{
    if (!loginNeedsMigration(f))
        return;
    bool userIDTab = false;
    std::int64_t option = number(f, loginkeys::OldUserIDOptions);
    if (option == 2) {
        // The old "Tab, then the user ID" is a login with the Tab switch on.
        option = 1;
        userIDTab = true;
    }
    f.setValue(loginkeys::UserIDTabSwitch, userIDTab);
    f.setValue(loginkeys::UserIDTabCount, std::int64_t(0));
    f.setValue(loginkeys::NewUserIDOptions, option);
    const std::int64_t password = number(f, loginkeys::PasswordOptions);
    if (password == 3)
        f.removeValue(loginkeys::PasswordEnter);
    if (password == 1)
        f.setValue(loginkeys::UserIDReturnSwitch, true);
    f.setValue(loginkeys::PasswordTabSwitch, password == 0);
    f.setValue(loginkeys::PasswordTabCount, std::int64_t(0));
}

UserIDOptionView userIDOptionView(const IndexItem& f)
{
    UserIDOptionView v;
    if (number(f, loginkeys::NewUserIDOptions) == 0)
        return v; // no login: no Tab before the user ID
    v.tabSwitchEnabled = true;
    v.tabSwitchOn = on(f, loginkeys::UserIDTabSwitch);
    v.tabMenuEnabled = v.tabSwitchOn;
    v.tabMenuIndex = menuIndex(f, loginkeys::UserIDTabCount);
    return v;
}

UserIDOptionView setUserIDOption(IndexItem& f, int k)
{
    f.setValue(loginkeys::NewUserIDOptions, std::int64_t(std::max(0, k)));
    if (k <= 0)
        f.setValue(loginkeys::UserIDTabSwitch, false);
    return userIDOptionView(f);
}

PasswordOptionView applyPasswordOption(IndexItem& f)
{
    const int k = int(std::clamp<std::int64_t>(number(f, loginkeys::PasswordOptions), 0, 3));
    PasswordOptionView v;
    v.tabSwitchEnabled = k == 1;
    v.tabMenuEnabled = k < 2;
    v.tabSwitchOn = on(f, loginkeys::PasswordTabSwitch);
    v.tabMenuIndex = menuIndex(f, loginkeys::PasswordTabCount);
    if (k == 3) {
        v.tabSwitchOn = false;
        f.setValue(loginkeys::PasswordTabSwitch, false);
        v.tabMenuIndex = 0;
        f.setValue(loginkeys::PasswordTabCount, std::int64_t(0));
    } else if (k == 2) {
        v.tabSwitchOn = false;
        f.setValue(loginkeys::PasswordTabSwitch, false);
    } else if (k == 0) {
        v.tabSwitchOn = true;
        f.setValue(loginkeys::PasswordTabSwitch, true);
    }
    v.returnSwitchEnabled = k != 3;
    v.returnSwitchOn = on(f, loginkeys::PasswordEnter);
    if (k == 3) {
        v.returnSwitchOn = false;
        f.setValue(loginkeys::PasswordEnter, false);
    }
    if (k == 0) {
        v.userIDReturnEnabled = false;
        v.userIDReturnOn = false;
        f.removeValue(loginkeys::UserIDReturnSwitch);
    } else if (k == 1) {
        v.userIDReturnEnabled = false;
        v.userIDReturnOn = true;
        f.setValue(loginkeys::UserIDReturnSwitch, true);
    } else {
        v.userIDReturnEnabled = true;
        v.userIDReturnOn = on(f, loginkeys::UserIDReturnSwitch);
    }
    return v;
}

PasswordOptionView setPasswordOption(IndexItem& f, int k)
{
    k = std::clamp(k, 0, 3);
    if (k == 1)
        f.setValue(loginkeys::PasswordTabSwitch, false);
    if (k == 0)
        f.removeValue(loginkeys::PasswordOptions);
    else
        f.setValue(loginkeys::PasswordOptions, std::int64_t(k));
    return applyPasswordOption(f);
}

namespace {

void setTab(IndexItem& f, const QString& switchKey, const QString& countKey, bool isOn, int index)
{
    if (isOn) {
        f.setValue(switchKey, true);
    } else {
        f.removeValue(switchKey);
        index = 0;
    }
    f.setValue(countKey, std::int64_t(std::max(0, index)));
}

void setSwitch(IndexItem& f, const QString& key, bool isOn)
{
    if (isOn)
        f.setValue(key, true);
    else
        f.removeValue(key);
}

} // namespace

void setUserIDTab(IndexItem& f, bool isOn, int index)
{
    setTab(f, loginkeys::UserIDTabSwitch, loginkeys::UserIDTabCount, isOn, index);
}

void setPasswordTab(IndexItem& f, bool isOn, int index)
{
    setTab(f, loginkeys::PasswordTabSwitch, loginkeys::PasswordTabCount, isOn, index);
}

void setUserIDReturn(IndexItem& f, bool isOn)
{
    setSwitch(f, loginkeys::UserIDReturnSwitch, isOn);
}

void setPasswordReturn(IndexItem& f, bool isOn)
{
    setSwitch(f, loginkeys::PasswordEnter, isOn);
}

void setLoginBrowser(IndexItem& f, const QString& title, const QString& identifier)
{
    if (title == BuiltInBrowserTitle) {
        f.setValue(loginkeys::UseFVBrowser, true);
        return;
    }
    f.removeValue(loginkeys::UseFVBrowser);
    if (title == DefaultBrowserTitle || title.isEmpty()) {
        f.removeValue(loginkeys::Browser);
        f.removeValue(loginkeys::BrowserBundleID);
    } else {
        f.setValue(loginkeys::Browser, title);
        f.setValue(loginkeys::BrowserBundleID, identifier);
    }
}

bool setLoginField(IndexItem& f, const QString& key, const QString& value)
{
    if (value.isEmpty()) {
        if (!f.has(key))
            return false;
        f.removeValue(key);
        return true;
    }
    if (text(f, key) != value)
        f.setValue(key, value);
    // Written also when equal: the attributes file then holds any migrated keys too.
    return true;
}

QString notesWithPasswordHistory(const QString& notes, const QString& oldPassword, const QDateTime& now)
{
    if (oldPassword.isEmpty())
        return notes;
    const QString separator = !notes.isEmpty() && !notes.endsWith(u'\n') ? QStringLiteral("\n") : QString();
    // The C locale: "AM" and "PM" whatever the person's language, as the stored notes always had.
    const QString when = QLocale::c().toString(now, QStringLiteral("dd/MM/yyyy h:mm AP"));
    return notes + separator + QStringLiteral("%1: Password was: %2\n").arg(when, oldPassword);
}

QString loginDescriptionForDiagnostics(const IndexItem& f)
{
    const auto secret = [&](const QString& key) {
        const QString v = text(f, key);
        return v.isEmpty() ? QStringLiteral("none") : QStringLiteral("%1 characters").arg(v.size());
    };
    const LoginRecord r = LoginRecord::of(f);
    // An address can carry a user and password of its own ("https://me:secret@host").
    QUrl address(r.url);
    address.setUserInfo(QString());
    return QStringLiteral("URL %1; user ID %2; second user ID %3; password %4; user-ID option %5; password option %6")
        .arg(r.url.isEmpty() ? QStringLiteral("none") : address.toString(), secret(loginkeys::UserID), secret(loginkeys::UserID2),
             secret(loginkeys::Password))
        .arg(r.userIDOption)
        .arg(r.passwordOption);
}

} // namespace folivo
