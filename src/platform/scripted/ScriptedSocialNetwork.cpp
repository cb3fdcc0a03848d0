/*
 * Calls from the app are only logged, apart from the initialized flag; they neither change the
 * session nor send a notice. The session moves when the test sets it, and the two login helpers do
 * that before emitting, so a listener already sees the new state.
 */
#include "ScriptedSocialNetwork.h"

namespace platform {

void ScriptedSocialNetwork::initialize(const std::string& appId, const std::string& urlSchemeSuffix)
{
    isInitialized = true;
    recordedCalls.push_back({ Call::Kind::Initialize, { appId, urlSchemeSuffix }, {} });
}

void ScriptedSocialNetwork::login(const std::string& readPermissions)
{
    recordedCalls.push_back({ Call::Kind::Login, { readPermissions }, {} });
}

void ScriptedSocialNetwork::logout()
{
    // Logging out is the network's business: its notice comes when the test sends it.
    recordedCalls.push_back({ Call::Kind::Logout, {}, {} });
}

void ScriptedSocialNetwork::showFeedDialog(const FeedPost& post)
{
    recordedCalls.push_back({ Call::Kind::ShowFeedDialog, {}, post });
}

void ScriptedSocialNetwork::setLoggedIn(bool in, const std::string& token)
{
    signedIn = in;
    // A signed-out session keeps no token; without this, setLoggedIn(false) would store the
    // default argument.
    sessionToken = in ? token : std::string();
}

void ScriptedSocialNetwork::completeLogin(const std::string& token, bool shouldNotifyUser)
{
    setLoggedIn(true, token);
    loggedIn.emit({ shouldNotifyUser, "logged in" });
}

void ScriptedSocialNetwork::failLogin(bool shouldNotifyUser)
{
    setLoggedIn(false);
    loginFailed.emit({ shouldNotifyUser, "login failed" });
}

}
