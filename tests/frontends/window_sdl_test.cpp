#include <gtest/gtest.h>

#ifdef ZARVO_HAVE_SDL

#include <string>

#include "frontends/window_sdl.hpp"

namespace {

// The window's library is opened only when a window is wanted; a library
// that is missing, or is another one, gives the reason the launcher shows.
TEST(WindowSdl, ALibraryThatCannotServeSaysWhy) {
    struct Case {
        const char* library;
        const char* reason;
    };
    const Case cases[] = {
        {"libzarvo-no-such-library.so.0", "libzarvo-no-such-library.so.0"},
        {"libc.so.6", "libc.so.6: SDL_SetHint is not in the library"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(frontends::load_sdl(c.library, error).has_value()) << c.library;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.library << ": " << error;
    }
}

TEST(WindowSdl, TheBuildsLibraryGivesEveryFunction) {
    std::string error;
    const frontends::SdlFunctions* f = frontends::sdl_functions(error);
    ASSERT_NE(f, nullptr) << error;
    EXPECT_NE(f->Init, nullptr);
    EXPECT_NE(f->WaitEventTimeout, nullptr);
    // Loaded once: the same table every time.
    EXPECT_EQ(frontends::sdl_functions(error), f);
}

}  // namespace

#endif
