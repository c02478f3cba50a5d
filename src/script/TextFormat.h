#pragma once
// Text formatting of the standard routines: Format, FloatToStr and the date routines.
#include <string>

#include "script/Value.h"

namespace script {

// Format(fmt, [args]): %d %u %x %s %f %e %g %n %m %p %%, with index, width and precision.
std::string FormatText(const std::string& fmt, const Value& args);
std::string FormatFloatText(const std::string& fmt, double value);  // FormatFloat
std::string FormatDateTimeText(const std::string& fmt, double dateTime);

// Day numbers from 1899-12-30, as TDateTime counts.
double EncodeDateValue(int year, int month, int day);  // throws ScriptError on a bad date
void DecodeDateValue(double dt, int& year, int& month, int& day);
void DecodeTimeValue(double dt, int& hour, int& minute, int& second, int& ms);
double NowValue();
// An exception object of the named class.
Value MakeException(const std::string& className, const std::string& message);

}  // namespace script
