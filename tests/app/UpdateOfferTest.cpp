// An update offered by a local update server reaches the assistant's bubble, About and the
// settings, through the view-model's real check.
#include "model/AppModel.h"
#include "Patience.h"
#include "ModelTestSupport.h"
#include "presenters/AssistantPresenter.h"
#include "presenters/UpdatePresenter.h"

#include "I18nTesting.h"
#include "LoopbackServer.h"
#include "TestEnv.h"
#include "platform/HttpClient.h"
#include "store/LogStore.h"
#include "store/Settings.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

using namespace zelvo;
using namespace zelvo::app;
using zelvo::platform::HttpClient;
using zelvo::test::LoopbackServer;
using zelvo::test::TestCertificateAuthority;

namespace {

const std::string kHost = UpdateChecker::manifestURL().substr(8, UpdateChecker::manifestURL().find('/', 8) - 8);

std::string manifest()
{
    // The raw strings are split where the host and the digest are spliced in. The digest has 64
    // characters, the length of a SHA-256 in hex. The texts exist only in zh-Hans, so the test has
    // to select that language.
    return R"({"latest":{"version":"9.9.0","sha256":")" + std::string(64, 'a') + R"(",)"
        + R"("package":"https://)" + kHost + R"(/p/9.9.0.dmg","notes":{"zh-Hans":"修复若干问题。"},)"
        + R"("url":{"zh-Hans":"https://)" + kHost + R"(/zh/"}},)"
        + R"("announcements":[{"id":"n1","level":"info","title":{"zh-Hans":"公告"},"body":{"zh-Hans":"正文"}}]})";
}

} // namespace

TEST(UpdateOffer, ALocalServersUpdateShowsInTheBubbleAboutAndSettings)
{
    zelvo::test::TempDir dir;
    zelvo::test::ScopedEnv env;
    // Set before the stores and the model are built, so a read of the variable during their
    // construction already sees the temporary directory.
    env.set("ZELVO_DATA_DIR", (dir.path() / "data").string());
    TestCertificateAuthority authority;
    LoopbackServer server(authority, {kHost});
    server.route("GET", "/update.json", LoopbackServer::Response{.body = manifest()});
    // The check keeps using its normal URL; only the connection to port 443 of that host is led to
    // the local server. The extra CA file lets TLS accept the certificate the test authority
    // stands behind.
    HttpClient::Scoped client(HttpClient::makeCurl({.connectTo = {{kHost + ":443", server.address()}},
                                                   .extraCaFile = authority.caFile(),
                                                   .loopbackOnly = true}));
    zelvo::testing::ScopedLanguage zh(AppLanguage::zhHans);
    SettingsStore settings(dir.path() / "settings.json");
    LogStore log(dir.path() / "cleanup-logs.json");
    zelvo::app::test::RecordingShell shell;
    // The model gets plain pointers to the stores and the shell, so they are declared first and
    // outlive it.
    AppModel model(AppModelServices{nullptr, nullptr, &settings, &log, &shell});

    AssistantPresenter bubble;
    bubble.setModel(&model);
    UpdatePresenter about;
    about.setModel(&model);
    EXPECT_FALSE(bubble.hasUpdateCard());
    EXPECT_EQ(about.latestText().toStdString(), "尚未检查");

    Task<> check = model.updates().checkForUpdates(true);
    ASSERT_TRUE(waitFor(check, zelvo::test::patienceMs(60000)));
    // Exactly one request shows that the results below come from this server and that one check
    // fetches the manifest once.
    ASSERT_EQ(server.requestCount("/update.json"), 1u);

    // The bubble: the update card, the announcement card and the red dot.
    EXPECT_TRUE(bubble.hasUpdateCard());
    EXPECT_EQ(bubble.updateTitle().toStdString(), "发现新版本 V9.9.0");
    EXPECT_EQ(bubble.updateNotes().toStdString(), "修复若干问题。");
    EXPECT_EQ(bubble.updateButton().toStdString(), "下载并安装");
    EXPECT_TRUE(bubble.hasAnnouncement());
    EXPECT_EQ(bubble.announcementTitle().toStdString(), "公告");
    EXPECT_EQ(bubble.dotColor(), "rose");
    // About: the latest version in gold, the notes, the last check and the download button.
    EXPECT_EQ(about.latestText().toStdString(), "V9.9.0（可更新）");
    EXPECT_EQ(about.latestColor(), "gold");
    EXPECT_TRUE(about.updateOffered());
    EXPECT_EQ(about.notes().toStdString(), "修复若干问题。");
    EXPECT_EQ(about.lastCheck().toStdString(), "上次检查：刚刚");
    EXPECT_TRUE(about.hasPhaseButton());
    EXPECT_EQ(about.phaseLabel().toStdString(), "下载并安装");
    // The settings' version line.
    EXPECT_EQ(about.settingsStatus().toStdString(), "发现新版本 V9.9.0，可以在应用内直接下载安装。");
    EXPECT_EQ(about.settingsStatusColor(), "gold");

    // "稍后" only closes the bubble; the dot stays until the update is done.
    model.health().setAssistantBubble(true);
    bubble.later();
    EXPECT_FALSE(model.health().assistantBubble());
    EXPECT_EQ(bubble.dotColor(), "rose");
}
