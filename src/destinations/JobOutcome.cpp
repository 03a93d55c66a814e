#include "JobOutcome.h"

const char* GradeName(TJobGrade grade) {
    switch (grade) {
    case TJobGrade::Failed:
        return "failed";
    case TJobGrade::Queued:
        return "queued";
    case TJobGrade::Delivered:
        return "delivered";
    case TJobGrade::Printed:
        return "printed";
    }
    return "failed";
}
