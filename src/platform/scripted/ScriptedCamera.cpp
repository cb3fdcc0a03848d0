/*
 * Simulates a list of cameras of which at most one is open; the opened index is -1 when none is.
 * Calls that change the camera are logged before they are checked, so refused ones show up too. A
 * picture is drawn only after a successful open followed by attach, and close undoes both.
 */
#include "ScriptedCamera.h"

#include <platform/CameraPicture.h>
#include <sstream>

namespace platform {

Status ScriptedCamera::open(int index)
{
    recordedCalls.push_back("open " + std::to_string(index));
    if (index < 0 || index >= static_cast<int>(cameraNames.size()))
        return Error { "no camera " + std::to_string(index) };
    // An index the test never configured gets a false entry here, so cameras open by default. Both
    // error returns leave a previously opened camera open.
    if (refusing[index]) return Error { "camera " + std::to_string(index) + " refuses to open" };
    openedIndex = index;
    return Status::success();
}

void ScriptedCamera::close()
{
    recordedCalls.push_back("close");
    attached = false;
    openedIndex = -1;
}

void ScriptedCamera::setMode(const CameraMode& mode)
{
    std::ostringstream call;
    call << "mode " << mode.width << "x" << mode.height << "@" << mode.fps;
    recordedCalls.push_back(call.str());
    cameraMode = mode;
}

void ScriptedCamera::setQuality(int bandwidth, int quality)
{
    recordedCalls.push_back("quality " + std::to_string(bandwidth) + " " + std::to_string(quality));
    bandwidthSetting = bandwidth;
    qualitySetting = quality;
}

void ScriptedCamera::setMotionLevel(int level)
{
    recordedCalls.push_back("motion " + std::to_string(level));
    motionThreshold = level;
}

void ScriptedCamera::attach()
{
    recordedCalls.push_back("attach");
    // With no camera open, the call is logged but changes nothing.
    if (openedIndex >= 0) attached = true;
}

void ScriptedCamera::detach()
{
    recordedCalls.push_back("detach");
    attached = false;
}

bool ScriptedCamera::drawToBitmap(Bitmap& target)
{
    // Each false return leaves the target untouched and the draw count unchanged.
    if (!attached || target.isEmpty()) return false;
    auto found = pictures.find(openedIndex);
    if (found == pictures.end() || found->second.isEmpty()) return false;
    const Bitmap& picture = found->second;
    stretchPicture(picture, target);
    ++draws;
    return true;
}

}
