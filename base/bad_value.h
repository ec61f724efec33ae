// The one line a user's value the program cannot take gets, wherever it was
// read (an environment switch, settings.ini, debug.ini): it names the value,
// the values allowed and the one used instead. Writes to standard error only;
// any thread.
#pragma once

// "NAME: 'value' is not allowed (allowed); using used". The value is shown cut
// short at 64 characters: a settings line may be as long as the file.
void bad_value_say(const char *name, const char *value, const char *allowed, const char *used);
