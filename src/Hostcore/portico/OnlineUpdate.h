#pragma once
// The tax-office code the update library asks for: "1" + the area code, padded with zeros,
// 11 characters.
#include <string>

std::string GetTaxOfficeCode();
