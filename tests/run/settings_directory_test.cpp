/*
 * Pins down how the settings directory is derived from XDG_CONFIG_HOME and HOME, and how a path
 * gets its closing slash. Each case sets both variables through ScopedEnv, so the result doesn't
 * depend on the environment the tests run in.
 */
#include "run/settings_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace vormel {
namespace {

// Sets or unsets an environment variable for one scope, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        if (const char* old = ::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsDirectory, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string want;
    };
    // An empty XDG_CONFIG_HOME counts as unset. With neither variable set, the result is a
    // relative path.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/vormel"},
        {"", "/home/u", "/home/u/.config/vormel"},
        {nullptr, "/home/u", "/home/u/.config/vormel"},
        {nullptr, nullptr, ".config/vormel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(run::defaultSettingsDirectory(), c.want);
    }
}

TEST(SettingsDirectory, TrailingSlashIsAddedOnce) {
    EXPECT_EQ(run::withTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(run::withTrailingSlash("/a/b/"), "/a/b/");
    // An empty path becomes "./", not "/", which would be the root.
    EXPECT_EQ(run::withTrailingSlash(""), "./");
}

}  // namespace
}  // namespace vormel
