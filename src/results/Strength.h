// The compressive strength of a test and the rate at which it was loaded, judged against
// the standard the laboratory works to. Pure: a function of the committed samples and the
// specimen's area.
//
//  - Fmax, and fc = Fmax / A in MPa (N/mm²); none when the area is below 1 mm².
//  - The loading rate: the least-squares slope of the stress (force where there is no
//    area) against time over the window of the rising branch just before the peak between
//    30 % and 90 % of Fmax, in MPa/s and kN/s.
//  - Its constancy: the largest deviation, in per cent of that slope, of the mean rates
//    over the window's whole seconds.
//  - The initial load: the load from which every second's mean rate stayed within the
//    constancy bound of the slope up to the window's end, in per cent of Fmax (the
//    standard wants the constant rate to begin at about 30 % of the failure load at the
//    latest).
// A window of fewer than 10 samples, or shorter than 2 s, gives no rate and says so.
#pragma once

#include <QString>
#include <cstdint>

enum class StrengthStandard : uint8_t { En12390_3, AstmC39, None };

// The standard named by the settings ("EN 12390-3", "ASTM C39", "none"); EN 12390-3 for
// anything else.
StrengthStandard strengthStandardFromName(const QString& name);

struct StrengthResult {
  double fmaxKn = 0;
  bool hasStrength = false;  // the area was at least 1 mm²
  double fcMpa = 0;

  bool hasRate = false;
  QString noRate;  // why not, when !hasRate
  double rateKnPerS = 0;
  double rateMpaPerS = 0;     // 0 without an area
  double constancyPct = 0;    // the largest deviation of a second's mean rate from the slope
  double initialLoadPct = 0;  // of Fmax

  // The verdicts (meaningful with a rate, an area and a standard).
  bool judged = false;
  bool rateInRange = false, rateConstant = false, initialLoadOk = false;
  bool passed() const { return judged && rateInRange && rateConstant && initialLoadOk; }
};

// count samples of time (ms since the contact), force (N); areaMm2 the specimen's area.
StrengthResult evaluateStrength(const uint32_t* timeMs, const int32_t* forceN, int32_t count, int areaMm2,
                                StrengthStandard standard);

// The settings' name of a standard: "EN 12390-3", "ASTM C39", "none".
QString strengthStandardName(StrengthStandard standard);

// "соответствует" or "не соответствует" when judged, otherwise empty.
QString strengthVerdict(const StrengthResult& r);

// The short line the indication area shows after a test: "fc = 38.520 МПа   v = 0.600 МПа/с ✓"
// (✗ for a test that fails its standard, nothing when not judged; Fmax and kN/s without an
// area; "v = —" without a rate). Decimal points whatever the locale.
QString strengthSummary(const StrengthResult& r);

// The whole account for the status bar and the protocol: fc, the rate in MPa/s and kN/s, its
// constancy and the initial load, each with its verdict against the standard, or why there
// is none.
QString strengthReport(const StrengthResult& r, StrengthStandard standard);

// The standard's stress-rate range, MPa/s, and the constancy bound, per cent.
struct StrengthRule {
  double minRate, maxRate, constancyPct, initialLoadPct;
};
StrengthRule strengthRule(StrengthStandard standard);
