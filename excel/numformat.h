// Number formats and date serials of the workbook model: which formats show dates, the
// text of a number as the formats the model writes show it, and days since 30 December 1899
// (the server's date serial) to and from year, month and day.
#pragma once

#include <string>

namespace xlmodel {

// True when the format shows a date or time: outside quoted text, escaped characters and
// [...] sections it holds d, m, y, h or s (either case). "General" and "@" do not.
bool isDateFormat(const std::string& format);
// The format of a built-in number format id of the file format ("" for an unknown id).
std::string builtinFormat(int id);
// True for the built-in ids that show dates and times.
bool isBuiltinDateId(int id);

// Serial of a day (days since 30 December 1899) and back (the serial's whole days).
double dateserial(int year, int month, int day);
void serialdate(double serial, int& year, int& month, int& day);

// The shortest text that reads back as the same double (plain digits for magnitudes from
// 1e-5 to below 1e15, else with an exponent).
std::string numbertext(double x);
// A number as a spreadsheet writes a General cell into a text file: at most 15 significant
// digits (a value that is exactly a single-precision number, as a series' value written into
// a cell is, and no whole number, with the digits that number needs: 1.1, not
// 1.10000002384186), plain from 1e-5 to below 1e15, else as 1.5E+15 or -1E-06.
std::string generaltext(double x);
// A date serial as m/d/yyyy.
std::string datetext(double serial);
// A date serial as yyyy-mm-dd (ISO 8601).
std::string isodatetext(double serial);
// A text yyyy-mm-dd, m/yyyy or m/d/yyyy (month 1..12, a valid day, year 1900..9999), or
// Mmm-yy (a month's name of three letters, either case, and a two-digit year: 00 to 29 are
// 2000 to 2029, 30 to 99 are 1930 to 1999): its serial and the format the server gives such
// a cell (yyyy-mm-dd, mmm-yy or m/d/yyyy). yyyy-mm-dd hh:mm[:ss] is that day and time
// (format yyyy-mm-dd hh:mm[:ss]); h:mm[:ss] alone a time of day (hh:mm[:ss]), or from 24
// hours a duration ([h]:mm[:ss]), as part of a day. False for any other text.
bool typeddate(const std::string& text, double& serial, std::string& format);
// True when the format shows a time of day or a duration (hours or seconds, an elapsed
// [h], [m] or [s]) outside quoted text, escaped characters and other [...] sections.
bool showsTime(const std::string& format);
// A number as a format shows it, for General, 0, 0.0..., #,##0 and #,##0.0..., percent
// formats of these, "@", mmm-yy, m/d/yyyy and yyyy-mm-dd; any other format gives the
// general form (generaltext).
std::string displaytext(double x, const std::string& format);
// A number as our text files (CSV and tab-separated) write it: a date (a format that shows
// a date and no time, a serial from 1 January 1900 to 31 December 9999) as yyyy-mm-dd,
// whatever its format shows, so that its four-digit year reads back as written here and in
// other programs; a date in a format that shows a time as yyyy-mm-dd hh:mm (hh:mm:ss when
// the format shows seconds), also when the format shows only the time, but as yyyy-mm-dd
// when the time shown is midnight (00:00, or 00:00:00 with seconds); a time of day alone
// (below 1, a format that shows no day) as hh:mm[:ss]; a duration ([h], [mm], [ss]) in its
// whole hours (h:mm[:ss]), minutes (m:ss) or seconds. Hours are 00 to 23, never AM/PM.
// Anything else as displaytext.
std::string textfiletext(double x, const std::string& format);

}  // namespace xlmodel
