#pragma once

#include "PrinterIP.h"
#include "Proof.h"

#include <string>

// Asks the printer its state in options.Language (ZPL ~HS, ESC/POS DLE EOT, else PJL) before a
// job. A printer that does not answer within options.AnswerLimit is told to options.Notice and
// the job goes on: silence proves nothing either way. One that needs attention raises
// EPrinterNeedsAttention ("...; nothing was sent"), or with options.Force is told to Notice.
// Raises Exception "Canceled by user" when the user gave the wait up.
void CheckPrinterState(TPrinterIP& printer, const TProofOptions& options);

// "~HS", "DLE EOT" or "PJL": the channel a language's state is asked on, for messages.
const char* StatusChannelName(TPrinterLanguage language);
