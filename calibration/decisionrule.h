#pragma once

#include "calibration/batchrecord.h"
#include "calibration/verdict.h"

// The largest error the rule accepts: the tolerance itself under simple acceptance, the
// tolerance less the expanded uncertainty when guard-banded (below 0 nothing passes).
double AcceptanceLimit(DecisionRule rule, double tolerance, double expandedUncertainty);

// Whether an error (reading - reference) passes under the rule: |e| ≤ T, or |e| + U ≤ T. An
// error on the limit passes, as the single-sensor verdict has it.
bool Accepts(DecisionRule rule, double error, double tolerance, double expandedUncertainty);

// The as-left verdict under the rule: Pass when accepted; otherwise MovedAway when the error
// grew since the as-found, Fail when not.
Verdict JudgeUnderRule(DecisionRule rule, double reference, double asFound, double asLeft,
                       double tolerance, double expandedUncertainty);
