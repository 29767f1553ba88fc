// Website logins: the migration of older records, the option rules and the keys they store,
// editing a field, the password history line, and the generator's lengths, classes and
// draws.

#include "logins/loginrecord.h"
#include "logins/passwordgenerator.h"
#include "store/indexitem.h"
#include "store/keys.h"

#include <QSet>
#include <gtest/gtest.h>
#include <deque>

namespace folivo {
namespace {

IndexItem folderWith(plist::Dict keys)
{
    keys.set(keys::Path, "Bank");
    return IndexItem(std::move(keys), true);
}

std::optional<plist::Value> at(const IndexItem& f, const QString& key)
{
    const plist::Value* v = f.value(key);
    return v ? std::optional<plist::Value>(*v) : std::nullopt;
}

TEST(LoginMigration, OldOptionsGiveThePresentKeys)
{
    const struct {
        std::optional<int> oldUserID, password;
        int newOption;
        bool userIDTab, passwordTab;
        std::optional<bool> userIDReturn;
        bool enterRemoved;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, false, true, std::nullopt, false},
        {1, 0, 1, false, true, std::nullopt, false},
        {2, 1, 1, true, false, true, false},
        {2, 3, 1, true, false, std::nullopt, true},
        {0, 2, 0, false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        plist::Dict keys{{loginkeys::PasswordEnter, true}};
        if (c.oldUserID)
            keys.set(loginkeys::OldUserIDOptions, std::int64_t(*c.oldUserID));
        if (c.password)
            keys.set(loginkeys::PasswordOptions, std::int64_t(*c.password));
        IndexItem f = folderWith(keys);
        ASSERT_TRUE(loginNeedsMigration(f));
        migrateLogin(f);
        EXPECT_FALSE(loginNeedsMigration(f));
        const LoginRecord r = LoginRecord::of(f);
        EXPECT_EQ(r.userIDOption, c.newOption);
        EXPECT_EQ(r.userIDTab, c.userIDTab);
        EXPECT_EQ(r.userIDTabCount, 0);
        EXPECT_EQ(r.passwordTab, c.passwordTab);
        EXPECT_EQ(at(f, loginkeys::PasswordTabCount), plist::Value(std::int64_t(0)));
        EXPECT_EQ(at(f, loginkeys::UserIDReturnSwitch),
                  c.userIDReturn ? std::optional<plist::Value>(plist::Value(*c.userIDReturn)) : std::nullopt);
        EXPECT_EQ(f.has(loginkeys::PasswordEnter), !c.enterRemoved);
    }
}

TEST(LoginOptions, ThePasswordOptionsStoreWhatTheyDerive)
{
    IndexItem f = folderWith({{loginkeys::PasswordEnter, true},
                              {loginkeys::PasswordTabCount, std::int64_t(2)},
                              {loginkeys::UserIDReturnSwitch, true}});
    PasswordOptionView v = setPasswordOption(f, 3);
    EXPECT_FALSE(v.tabSwitchOn);
    EXPECT_FALSE(v.returnSwitchEnabled);
    EXPECT_EQ(at(f, loginkeys::PasswordTabSwitch), plist::Value(false));
    EXPECT_EQ(at(f, loginkeys::PasswordTabCount), plist::Value(std::int64_t(0)));
    EXPECT_EQ(at(f, loginkeys::PasswordEnter), plist::Value(false));
    EXPECT_TRUE(v.userIDReturnEnabled);

    v = setPasswordOption(f, 1);
    EXPECT_TRUE(v.tabSwitchEnabled);
    EXPECT_FALSE(v.tabSwitchOn) << "the next page starts without a Tab";
    EXPECT_FALSE(v.userIDReturnEnabled);
    EXPECT_TRUE(v.userIDReturnOn);
    EXPECT_EQ(at(f, loginkeys::UserIDReturnSwitch), plist::Value(true));

    v = setPasswordOption(f, 0);
    EXPECT_FALSE(f.has(loginkeys::PasswordOptions)) << "option 0 is the absent key";
    EXPECT_TRUE(v.tabSwitchOn);
    EXPECT_FALSE(v.tabSwitchEnabled);
    EXPECT_TRUE(v.tabMenuEnabled);
    EXPECT_FALSE(f.has(loginkeys::UserIDReturnSwitch));

    v = setPasswordOption(f, 2);
    EXPECT_FALSE(v.tabMenuEnabled);
    EXPECT_EQ(at(f, loginkeys::PasswordTabSwitch), plist::Value(false));

    UserIDOptionView u = setUserIDOption(f, 1);
    EXPECT_TRUE(u.tabSwitchEnabled);
    setUserIDTab(f, true, 2);
    u = userIDOptionView(f);
    EXPECT_TRUE(u.tabMenuEnabled);
    EXPECT_EQ(u.tabMenuIndex, 2);
    u = setUserIDOption(f, 0);
    EXPECT_FALSE(u.tabSwitchEnabled);
    EXPECT_EQ(at(f, loginkeys::UserIDTabSwitch), plist::Value(false));
    setUserIDTab(f, false, 2);
    EXPECT_EQ(at(f, loginkeys::UserIDTabCount), plist::Value(std::int64_t(0))) << "off resets the count";

    setLoginBrowser(f, "Firefox", "firefox.desktop");
    EXPECT_EQ(LoginRecord::of(f).browserBundleID, "firefox.desktop");
    setLoginBrowser(f, BuiltInBrowserTitle, {});
    EXPECT_TRUE(LoginRecord::of(f).useBuiltInBrowser);
    setLoginBrowser(f, DefaultBrowserTitle, {});
    EXPECT_FALSE(f.has(loginkeys::Browser));
    EXPECT_FALSE(f.has(loginkeys::UseFVBrowser));
}

TEST(LoginFields, EmptyRemovesAndAnAbsentKeyWritesNothing)
{
    IndexItem f = folderWith({{loginkeys::UserID, "me"}});
    EXPECT_TRUE(setLoginField(f, loginkeys::UserID, ""));
    EXPECT_FALSE(f.has(loginkeys::UserID));
    EXPECT_FALSE(setLoginField(f, loginkeys::UserID, "")) << "already absent";
    EXPECT_TRUE(setLoginField(f, loginkeys::Password, "s3cret"));
    EXPECT_TRUE(setLoginField(f, loginkeys::Password, "s3cret")) << "written also when equal";
    EXPECT_TRUE(hasLogin(f));
    const QString described = loginDescriptionForDiagnostics(f);
    EXPECT_FALSE(described.contains("s3cret"));
    EXPECT_TRUE(described.contains("password 6 characters")) << described.toStdString();
    setLoginField(f, loginkeys::URL, "https://me:hunter2@bank.example/login");
    EXPECT_FALSE(loginDescriptionForDiagnostics(f).contains("hunter2"));
}

TEST(PasswordHistory, TheOldPasswordOnALineOfItsOwn)
{
    const QDateTime when(QDate(2024, 3, 9), QTime(15, 7));
    EXPECT_EQ(notesWithPasswordHistory("Bank", "old1", when), "Bank\n09/03/2024 3:07 PM: Password was: old1\n");
    EXPECT_EQ(notesWithPasswordHistory("Bank\n", "old1", when), "Bank\n09/03/2024 3:07 PM: Password was: old1\n");
    EXPECT_EQ(notesWithPasswordHistory("", "old1", when), "09/03/2024 3:07 PM: Password was: old1\n");
    EXPECT_EQ(notesWithPasswordHistory("Bank", "", when), "Bank") << "no password, no line";
}

TEST(PasswordGenerator, LengthsAreClampedAndEveryClassIsPresent)
{
    const struct {
        qint64 asked;
        bool specials;
        int length;
    } cases[] = {{0, false, 8}, {0, true, 8}, {1, true, 4}, {2, false, 3}, {-5, true, 4},
                 {16, true, 16}, {39, false, 39}, {40, true, 39}, {1 << 30, true, 39}};
    const QString specials = QString::fromLatin1(PasswordAlphabet + 59);
    for (const auto& c : cases) {
        EXPECT_EQ(clampedPasswordLength(c.asked, c.specials), c.length) << c.asked;
        for (int round = 0; round < 50; ++round) {
            const QString p = generatePassword(c.asked, c.specials);
            ASSERT_EQ(p.size(), c.length);
            bool lower = false, upper = false, digit = false, special = false;
            for (QChar ch : p) {
                ASSERT_TRUE(QString::fromLatin1(PasswordAlphabet).contains(ch)) << p.toStdString();
                lower |= ch.isLower();
                upper |= ch.isUpper();
                digit |= ch.isDigit();
                special |= specials.contains(ch);
            }
            EXPECT_TRUE(lower && upper && digit) << p.toStdString();
            EXPECT_EQ(special, c.specials) << p.toStdString();
            EXPECT_FALSE(p.contains('I') || p.contains('O') || p.contains('U'));
        }
    }
    EXPECT_EQ(QString::fromLatin1(PasswordAlphabet).size(), PasswordAlphabetSize);
}

TEST(PasswordGenerator, DrawsAboveTheLastWholeMultipleAreDrawnAgain)
{
    // 2^32 mod 71 = 9: the words from 2^32 - 9 up would make the first 9 values likelier.
    std::deque<std::uint32_t> words{0xFFFFFFFFu, 0xFFFFFFFFu - 8, 0xFFFFFFFFu - 9, 5};
    int drawn = 0;
    RandomSource random([&] {
        ++drawn;
        const std::uint32_t w = words.front();
        words.pop_front();
        return w;
    });
    EXPECT_EQ(random.below(71), (0xFFFFFFFFu - 9) % 71);
    EXPECT_EQ(drawn, 3) << "two words were refused";
    EXPECT_EQ(random.below(71), 5u);

    // Eight "a"s drawn: the missing classes go to places of their own, never the first "a"
    // (position 0 is offered again and refused).
    std::deque<std::uint32_t> script{0, 0, 0, 0, 0, 0, 0, 0, /*upper*/ 0, 1, 0, /*digit*/ 2, 0, /*special*/ 3, 0};
    RandomSource scripted([&] {
        const std::uint32_t w = script.empty() ? 0 : script.front();
        if (!script.empty())
            script.pop_front();
        return w;
    });
    EXPECT_EQ(generatePassword(8, true, scripted), "aA1!aaaa");
    EXPECT_TRUE(script.empty());
}

} // namespace
} // namespace folivo
