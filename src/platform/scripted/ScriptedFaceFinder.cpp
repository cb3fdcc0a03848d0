#include "ScriptedFaceFinder.h"

#include <platform/UiQueue.h>

namespace platform {

void ScriptedFaceFinder::findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer)
{
    m_requests.push_back({ picture ? picture->width() : 0, picture ? picture->height() : 0, turnDegrees });
    std::vector<Face> faces = m_available && picture ? m_faces : std::vector<Face> {};
    if (m_holding)
        m_held.emplace_back(std::move(answer), std::move(faces));
    else
        post(std::move(answer), std::move(faces));
}

void ScriptedFaceFinder::releaseAnswers()
{
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [answer, faces] : held)
        post(std::move(answer), std::move(faces));
}

void ScriptedFaceFinder::post(Answer answer, std::vector<Face> faces)
{
    postToUiThread(
        [answer = std::move(answer), faces = std::move(faces)]() mutable { answer(std::move(faces)); });
}

}
