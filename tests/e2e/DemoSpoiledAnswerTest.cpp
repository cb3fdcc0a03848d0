// The headless demo as a program, sharing through a proxy that spoils the service's actor answer
// into text that is not UTF-8: the run ends by itself, never by a signal, and the make is not
// shared with a broken actor.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <support/Exec.h>
#include <support/FaultProxy.h>
#include <support/ServiceProcess.h>
#include <support/TempDirectory.h>

#ifndef SNOWTROT_APP_BINARY
#define SNOWTROT_APP_BINARY ""
#endif

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), {} };
}

}

TEST(DemoSpoiledAnswer, AnActorIdThatIsNotUtf8EndsTheRunByItself)
{
    if (std::string(SNOWTROT_APP_BINARY).empty()) GTEST_SKIP() << "the app program is not built";
    support::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.failure();
    support::FaultProxy proxy(service.port());
    ASSERT_TRUE(proxy.start());
    proxy.setFault(support::FaultProxy::Fault::NotUtf8, "\"actor\"");

    support::TempDirectory folder { "snowtrot-demo" };
    const auto install = folder.path() / "install";
    std::filesystem::create_directories(install);
    for (const auto& entry : std::filesystem::directory_iterator(SNOWTROT_TEST_ASSET_DIR)) {
        if (entry.path().filename() != "settings.json")
            std::filesystem::create_symlink(entry.path(), install / entry.path().filename());
    }
    std::ofstream(install / "settings.json") << nlohmann::json {
        { "serviceHost", proxy.host() }, { "serviceProtocol", "http" }, { "serviceSecret", service.secret() }
    }.dump();

    const std::string log = folder.file("demo.log");
    // The dance records in about twenty seconds; the share then fails within the client's timeout.
    const auto run = support::runLogged(
        { SNOWTROT_APP_BINARY, "--demo", folder.file("out"), "--install", install.string() }, log, 150);
    ASSERT_TRUE(run.endedByItself) << "the demo did not end by itself\n" << readAll(log);
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << readAll(log);
    EXPECT_GE(proxy.spoiled(), 1) << readAll(log);
    EXPECT_EQ(service.rows("makes"), 0) << "a make was saved with a spoiled actor";
    proxy.stop();
}
