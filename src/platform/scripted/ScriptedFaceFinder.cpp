/*
 * Records each request, then either posts its answer to the UI queue or stores it until
 * releaseAnswers; the answer callback is never run from inside findFaces.
 */
#include "ScriptedFaceFinder.h"

#include <platform/UiQueue.h>

namespace platform {

void ScriptedFaceFinder::findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer)
{
    recordedRequests.push_back(
        { picture ? picture->width() : 0, picture ? picture->height() : 0, turnDegrees });
    // The faces are fixed when the request arrives, so a later setFaces does not alter a held
    // answer. An unavailable finder or a null picture yields no faces.
    std::vector<Face> faces = canFind && picture ? scriptedFaces : std::vector<Face> {};
    if (holding)
        heldAnswers.emplace_back(std::move(answer), std::move(faces));
    else
        post(std::move(answer), std::move(faces));
}

void ScriptedFaceFinder::releaseAnswers()
{
    auto held = std::move(heldAnswers);
    heldAnswers.clear();
    for (auto& [answer, faces] : held)
        post(std::move(answer), std::move(faces));
}

void ScriptedFaceFinder::post(Answer answer, std::vector<Face> faces)
{
    postToUiThread(
        [answer = std::move(answer), faces = std::move(faces)]() mutable { answer(std::move(faces)); });
}

}
