#pragma once

#include <platform/FaceFinder.h>
#include <vector>

namespace platform {

/// A face detector for tests: every request is answered with the faces the test set, through the
/// UI queue (on the next drain), or held until the test lets the answers go. Each request is
/// recorded with the picture's size and the turn asked for.
class ScriptedFaceFinder : public FaceFinder {
public:
    struct Request {
        int width = 0;
        int height = 0;
        int turnDegrees = 0;
    };

    bool isAvailable() const override { return canFind; }
    void findFaces(std::shared_ptr<const Bitmap> picture, int turnDegrees, Answer answer) override;

    void setAvailable(bool available) { canFind = available; }
    /// The faces every later request is answered with (none at first).
    void setFaces(std::vector<Face> faces) { scriptedFaces = std::move(faces); }
    /// While held, answers wait; `releaseAnswers` posts them all, in order.
    void holdAnswers(bool hold) { holding = hold; }
    void releaseAnswers();

    const std::vector<Request>& requests() const { return recordedRequests; }

private:
    void post(Answer answer, std::vector<Face> faces);

    bool canFind = true;
    bool holding = false;
    std::vector<Face> scriptedFaces;
    std::vector<Request> recordedRequests;
    std::vector<std::pair<Answer, std::vector<Face>>> heldAnswers;
};

}
