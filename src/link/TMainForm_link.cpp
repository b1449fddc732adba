// The main window's side of the conversation: which frame goes out next, and what
// every reply changes. Both run on the user-interface thread inside the link's hand-overs.
#include <QLabel>
#include <cstring>

#include "ControlBlock.h"
#include "Entries.h"
#include "Frame.h"
#include "Linearizer.h"
#include "Settings.h"
#include "TMainForm.h"

// Composes exactly one frame per pass, in priority order: a parameter write, then a read, then a
// control frame, otherwise a poll. The watchdog drops by one per frame sent, so 40 frames without
// an accepted reply bring it to 0.
void TMainForm::composeFrame() {
  if (writeRegParams) {
    writeRegParams = false;
    link_->buildFrame(ostrak::CmdWriteParams, 0, regParamsOut, sizeof regParamsOut);
    regParamsSent = true;
  } else if (readRegParams) {
    readRegParams = false;
    link_->buildFrame(ostrak::CmdReadParams, 0, nullptr, 0);
    // Cleared when the read leaves, so a block received earlier cannot pass for this read's
    // answer.
    regParamsReceived = false;
  } else if (sendControl) {
    sendControl = false;
    // The control inputs are read from the buttons and flags at composition time, so the frame
    // carries their state at this moment.
    ControlInputs in;
    in.playDown = btPlay->down();
    in.stopDown = btStop->down();
    in.backDown = btBack->down();
    in.testAccepted = testAccepted;
    in.progManual = progManual;
    in.loopLDown = btLoopL->down();
    in.loopFDown = btLoopF->down();
    in.progLoad = progLoad;
    in.loadQuantity = loadQuantity;
    in.progCycle = progCycle;
    in.handSpeed = cTextToNumber(stHandSpeed->text());
    in.forceScale = Settings.ForceScale;
    in.lengthScale = Settings.LengthScale;
    in.pumpDown = btPUMP->down();
    in.returnEnable = returnEnable;
    fillControlBlock(controlBlock, in);
    uint8_t bytes[kControlBlockSize];
    controlBlock.toBytes(bytes);
    link_->buildFrame(ostrak::CmdControl, 0, bytes, kControlBlockSize);
  } else {
    link_->buildFrame(ostrak::CmdPoll, 0, nullptr, 0);
  }
  if (linkWatchdog > 0) --linkWatchdog;
}

void TMainForm::decodeFrame() {
  const uint8_t* frame = link_->rxFrame();
  const size_t length = link_->rxLength();
  // A corrupted or truncated reply must not drive the automatic stops or the programs.
  if (ostrak::checkReply(frame, length, Settings.CheckCrc) != ostrak::ReplyCheck::Ok) {
    ++droppedFrames;
    return;
  }
  linkWatchdog = 40;
  setFrameTime(meas, QDateTime::currentDateTime());
  applyFrameGap(meas, frameClock.nextGap());
  lastReplyKind = frame[3];
  const uint8_t* payload = frame + ostrak::kFrameHeaderSize;

  switch (lastReplyKind) {
    case ostrak::CmdPoll: {
      ++ioCount;
      const bool linearOn = Settings.ForceLinEnable;
      // Changes the indicator only when its visibility differs from the linearisation setting.
      if (lbLinEN->isHidden() == linearOn) lbLinEN->setVisible(linearOn);
      const std::function<int32_t(int32_t)> linearize = [](int32_t raw) { return LinearizeForce(raw); };
      // A null linearizer leaves the raw force counts as received.
      applyMeasurement(meas, payload, Settings.ForceScale, Settings.LengthScale, linearOn ? &linearize : nullptr);
      // The new measurement is already in meas before recording, supervision and indication read
      // it.
      recordFrame();
      if (testAccepted) superviseTest();
      // Otherwise returnEnable keeps its last value; for example, position -30000 gives false.
      if (btBack->down() || specimenBroken) returnEnable = returnEnableFor(meas.positionCounts, meas.forceCounts);
      refreshIndication();
      break;
    }
    case ostrak::CmdReadParams:
      ++ioCount;
      std::memcpy(regParamsIn, payload, sizeof regParamsIn);
      regParamsReceived = true;
      break;
    case ostrak::CmdWriteParams:
      ++ioCount;
      regWriteAck = frame[6];
      break;
    case ostrak::CmdControl:
      // The I/O count restarts at each control reply.
      ioCount = 0;
      ++controlReplies;
      break;
    default:
      break;
  }
}
