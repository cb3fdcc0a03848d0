#include "ScriptedRuntime.h"

namespace platform {

ScriptedRuntime::ScriptedRuntime()
    : ScriptedRuntime(Config {})
{
}

ScriptedRuntime::Config ScriptedRuntime::configFor(
    const DeviceProfile& profile, std::string installDirectory, std::string storageDirectory)
{
    Config config;
    config.stageWidth = profile.width;
    config.stageHeight = profile.height;
    config.manufacturer = profile.manufacturer;
    config.osDescription = profile.osDescription;
    config.installDirectory = std::move(installDirectory);
    config.storageDirectory = std::move(storageDirectory);
    return config;
}

ScriptedRuntime::ScriptedRuntime(Config config)
    : m_config(std::move(config))
{
}

int ScriptedRuntime::fullScreenWidth() const
{
    return m_config.fullScreenWidth > 0 ? m_config.fullScreenWidth : m_config.stageWidth;
}

int ScriptedRuntime::fullScreenHeight() const
{
    return m_config.fullScreenHeight > 0 ? m_config.fullScreenHeight : m_config.stageHeight;
}

bool ScriptedRuntime::pumpEvents(PointerEvents& pointers)
{
    if (!pumped) {
        pumped = true;
        if (m_config.resizeOnFirstPump) resized.emit();
    }
    pointers.insert(pointers.end(), m_queuedPointers.begin(), m_queuedPointers.end());
    m_queuedPointers.clear();
    return !m_quitRequested;
}

void ScriptedRuntime::queuePointers(const PointerEvents& pointers)
{
    m_queuedPointers.insert(m_queuedPointers.end(), pointers.begin(), pointers.end());
}

bool ScriptedRuntime::sendKeyDown(int keyCode)
{
    KeyDownNotice notice(keyCode);
    keyDown.emit(notice);
    if (keyCode == KEY_BACK && !notice.isDefaultPrevented()) m_quitRequested = true;
    return notice.isDefaultPrevented();
}

void ScriptedRuntime::sendResize(int stageWidth, int stageHeight)
{
    m_config.stageWidth = stageWidth;
    m_config.stageHeight = stageHeight;
    resized.emit();
}

bool ScriptedRuntime::sendOrientationChange()
{
    OrientationNotice notice;
    orientationChanging.emit(notice);
    return notice.isDefaultPrevented();
}

void ScriptedRuntime::clearRecords()
{
    m_openedUrls.clear();
    m_keepAwakeCalls.clear();
    m_stageQualities.clear();
    m_fullScreenCalls.clear();
}

}
