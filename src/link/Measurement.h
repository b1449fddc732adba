// The live measurement state and the arithmetic that turns a measurement payload into it.
#pragma once

#include <QDateTime>
#include <cstdint>

struct TMeasurementState {
  QDateTime frameTime;
  uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
  uint16_t prevMillisecond = 0;
  uint16_t frameGapMs = 0;
  uint16_t gapRing[20] = {};
  uint16_t gapIndex = 0;
  uint32_t elapsedMs = 0;

  int16_t forceCounts = 0;
  int16_t spareWord = 0;
  int16_t positionCounts = 0;
  int32_t deformationCounts = 0;  // 32 bits: a long travel after contact must not wrap
  uint8_t status1 = 0, status2 = 0, status3 = 0, status4 = 0;
  int32_t positionZero = 0;
  bool contactLatched = false;

  int32_t force20[20] = {}, position20[20] = {}, deformation20[20] = {};
  int32_t force5[5] = {}, position5[5] = {}, deformation5[5] = {};
  int32_t forceStep20[20] = {}, positionStep20[20] = {}, deformationStep20[20] = {};
  uint16_t index20 = 0, index5 = 0;
  int32_t prevForce = 0, prevPosition = 0, prevDeformation = 0;

  double forceMean20 = 0, forceMean5 = 0;
  double positionMean20 = 0;
  double deformationMean20 = 0, deformationMean5 = 0;
  double forceRate = 0, positionSpeed = 0, deformationSpeed = 0;
};
