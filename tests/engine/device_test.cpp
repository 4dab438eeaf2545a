// Device requests: which links are opened, vibration, quit and frame pacing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/device.hpp"

using namespace engine;

// No opener is set here, so the result depends on the link check alone, and an accepted link
// counts as opened and is recorded.
TEST(Device, OnlyPlainHttpsLinksAreOpened) {
    struct Case {
        std::string url;
        bool opened;
    };
    // The scheme and host may be in capitals, and a colon after the host must be followed by
    // digits. The row with the null byte gives its length, 22, because the bare literal would end
    // at the null and leave a plain link of 20 characters.
    const std::vector<Case> cases = {
        {"https://example.com", true},
        {"https://example.com/store?id=42#top", true},
        {"HTTPS://Example.COM/", true},
        {"https://shop.example.co.uk:8443/path", true},
        {"https://example.com/a@b", true},  // '@' in the path is not a user name
        {"http://example.com", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n", false},
        {std::string("https://example.com/\0x", 22), false},
        {"https://example.com/\x7f", false},
        {" https://example.com", false},
        {"https://user@evil.com", false},
        {"https://example.com:", false},
        {"https://example.com:port", false},
        {"https://a..b", false},
        {"https://-a.com", false},
        {"https://exa\\mple.com", false},
        {"https:example.com", false},
    };
    World world;
    Device& device = world.Use<Device>();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new capture for each row keeps a refusal logged for an earlier row from satisfying
        // this one.
        LogCapture log;
        EXPECT_EQ(device.OpenUrl(c.url), c.opened);
        EXPECT_EQ(log.Contains("refused to open"), !c.opened);
        if (c.opened) expected.push_back(c.url);
    }
    // One device serves all rows, so its record must hold the accepted links in call order and as
    // written, capitals included.
    EXPECT_EQ(device.OpenedUrls(), expected);
}

TEST(Device, RefusalWarningShowsControlCharactersEscaped) {
    World world;
    LogCapture log;
    // Written raw, the line break would let the rest of the link pass for a log line of its own.
    world.Use<Device>().OpenUrl("https://x.com/\r\nSet-Cookie: a");
    EXPECT_TRUE(log.Contains("'https://x.com/\\x0d\\x0aSet-Cookie: a'"));
}

TEST(Device, OpenerDecidesTheResultAndItsFailureIsContained) {
    World world;
    Device& device = world.Use<Device>();
    std::vector<std::string> handed;
    device.SetOpener([&](const std::string& url) {
        handed.push_back(url);
        return false;
    });
    {
        LogCapture failed;
        EXPECT_FALSE(device.OpenUrl("https://example.com/terms"));
        EXPECT_TRUE(failed.Contains("no program could open 'https://example.com/terms'"));
    }
    // The refused scheme never reaches the opener, so the list below still holds the first link
    // only.
    EXPECT_FALSE(device.OpenUrl("ftp://example.com"));
    EXPECT_EQ(handed, std::vector<std::string>{"https://example.com/terms"});

    // The exception must not leave OpenUrl: it becomes a false result, and its message goes to the
    // log.
    device.SetOpener([](const std::string&) -> bool { throw std::runtime_error("no browser"); });
    LogCapture log;
    EXPECT_FALSE(device.OpenUrl("https://example.com"));
    EXPECT_TRUE(log.Contains("no browser"));
}

TEST(Device, VibrationIsCountedAndForwarded) {
    World world;
    Device& device = world.Use<Device>();
    // With no vibrator set the request still counts, which is why three are counted but two
    // forwarded.
    device.Vibrate();
    int forwarded = 0;
    device.SetVibrator([&] { ++forwarded; });
    device.Vibrate();
    device.Vibrate();
    EXPECT_EQ(device.Vibrations(), 3);
    EXPECT_EQ(forwarded, 2);
}

TEST(Device, QuitRaisesTheWorldsQuitFlag) {
    World world;
    EXPECT_FALSE(world.QuitRequested());
    world.Use<Device>().Quit();
    EXPECT_TRUE(world.QuitRequested());
}

TEST(Device, ScreenAndFramePacing) {
    World world;
    Device& device = world.Use<Device>();
    // The size is set after the device was fetched, so the device has to follow the world's
    // current value.
    world.SetScreenSize({800, 600});
    EXPECT_EQ(device.ScreenSize().x, 800);
    EXPECT_EQ(device.ScreenSize().y, 600);

    EXPECT_EQ(device.TargetFrameRate(), -1);
    device.SetTargetFrameRate(30);
    EXPECT_EQ(device.TargetFrameRate(), 30);
    // Zero is stored as -1, the same value the device starts with.
    device.SetTargetFrameRate(0);
    EXPECT_EQ(device.TargetFrameRate(), -1);

    EXPECT_EQ(device.VSyncCount(), 1);
    device.SetVSyncCount(0);
    EXPECT_EQ(device.VSyncCount(), 0);
    LogCapture log;
    // The value is clamped to 4, while the warning names the 9 that was asked for.
    device.SetVSyncCount(9);
    EXPECT_EQ(device.VSyncCount(), 4);
    EXPECT_TRUE(log.Contains("vsync count 9"));
}
