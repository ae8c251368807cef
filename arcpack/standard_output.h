// The end of a command that prints on standard output (list, verify): a listing cut short by
// a full disk or a closed pipe must not end with success.
#pragma once

// Flushes standard output. Returns status when everything printed reached it; otherwise
// prints "arcpack: standard output: write failed (system error)" on standard error and
// returns 1.
int finish_standard_output(int status);
