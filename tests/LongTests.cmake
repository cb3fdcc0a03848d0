# Read by ctest after the suites have listed their tests. The longest tests (seconds on two cores)
# start first, so that a parallel run does not end with one of them running alone; a build folder
# that has run its tests before orders them by the times it measured.
foreach(entry IN ITEMS
    "Packages.ExtractedAndRun 46"
    "RenderFarmTest.ASavedMakeRendersWithItsHeadsIntoTheVideoOnItsSharePage 32"
    "DemoSpoiledAnswer.AnActorIdThatIsNotUtf8EndsTheRunByItself 29"
    "WindowSmokeTest.TheDanceTakesSpaceAHoveringMouseShowsItsControlsAndCtrlQQuits 17"
    "WindowSmokeTest.FromHomeThroughPositioningToTheCastingScreenWithMouseAndKeyboard 15"
    "RenderFarmTest.NodesSharingNoDiskRenderAMakeSavedOnOneAndPlayItFromTheStoreOnAnother 15"
    "SharePageTest.InABrowserTheVideoKeepsItsShapeAtAPhonesAndADesktopsWidth 14"
    "DanceVideo.EveryPictureCarriesItsNumberInExactCellsAndShowsItsFaces 13"
    "RoadOfOneDance.FromFirstLaunchToTheSharedMakeAndBackOnTheSameStorage 9"
    "RenderWorkerProcessTest.AWorkerKilledMidRenderLeavesItsJobToAnotherAfterTheLease 8"
    "RenderProgramTest.PicturesDrawnOnceMakeTheVideoOfEveryFrameShown 7"
    "ObjectStoreSweep.RemovesOnlyObjectsNoRowNamesOnceTheyAreADayOld 7"
    "KilledWhileSaving.HeadsWholeOrAbsentAndSettingsDecode 6"
    "RenderFarmTest.AFailedRenderIsTriedAgainThenTheSharePageSaysSo 4")
  string(REPLACE " " ";" entry "${entry}")
  list(GET entry 0 test)
  list(GET entry 1 seconds)
  # A test renamed or gone is passed over.
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endforeach()
