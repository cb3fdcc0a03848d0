#include "ScriptedCamera.h"

#include <platform/CameraPicture.h>
#include <sstream>

namespace platform {

Status ScriptedCamera::open(int index)
{
    m_calls.push_back("open " + std::to_string(index));
    if (index < 0 || index >= static_cast<int>(m_names.size()))
        return Error { "no camera " + std::to_string(index) };
    if (refusing[index]) return Error { "camera " + std::to_string(index) + " refuses to open" };
    m_openIndex = index;
    return Status::success();
}

void ScriptedCamera::close()
{
    m_calls.push_back("close");
    m_attached = false;
    m_openIndex = -1;
}

void ScriptedCamera::setMode(const CameraMode& mode)
{
    std::ostringstream call;
    call << "mode " << mode.width << "x" << mode.height << "@" << mode.fps;
    m_calls.push_back(call.str());
    m_mode = mode;
}

void ScriptedCamera::setQuality(int bandwidth, int quality)
{
    m_calls.push_back("quality " + std::to_string(bandwidth) + " " + std::to_string(quality));
    m_bandwidth = bandwidth;
    m_quality = quality;
}

void ScriptedCamera::setMotionLevel(int level)
{
    m_calls.push_back("motion " + std::to_string(level));
    m_motionLevel = level;
}

void ScriptedCamera::attach()
{
    m_calls.push_back("attach");
    if (m_openIndex >= 0) m_attached = true;
}

void ScriptedCamera::detach()
{
    m_calls.push_back("detach");
    m_attached = false;
}

bool ScriptedCamera::drawToBitmap(Bitmap& target)
{
    if (!m_attached || target.isEmpty()) return false;
    auto found = m_pictures.find(m_openIndex);
    if (found == m_pictures.end() || found->second.isEmpty()) return false;
    const Bitmap& picture = found->second;
    stretchPicture(picture, target);
    ++m_drawCount;
    return true;
}

}
