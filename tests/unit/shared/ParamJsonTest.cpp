#include <gtest/gtest.h>

#include "platform/Error.h"
#include "shared/ParamJson.h"

TEST(ParamJson, ConstsMapEveryKindToItsCode) {
    int object = 0;
    struct Case { TConstArray in; std::string out; } cases[] = {
        {{TVarRec::Integer(7), TVarRec::Boolean(true), TVarRec::Ansi("abc")},
         R"({"paramTypes":[0,1,4],"paramValues":[7,true,"abc"]})"},
        {{}, R"({"paramTypes":[],"paramValues":[]})"},
        {{TVarRec::Int64(4294967296LL * 3 + 1)}, R"({"paramTypes":[0],"paramValues":[12884901889]})"},
        {{TVarRec::CurrencyScaled(125000)}, R"({"paramTypes":[3],"paramValues":[12.5]})"},
        {{TVarRec::Extended(-0.25)}, R"({"paramTypes":[3],"paramValues":[-0.25]})"},
        {{TVarRec::Pointer(nullptr), TVarRec::Pointer(&object)}, R"({"paramTypes":[4,4],"paramValues":["",""]})"},
        {{TVarRec::Wide(u"中", vtWideChar), TVarRec::Ansi("x", vtChar), TVarRec::Wide(u"w\"q", vtWideString)},
         R"({"paramTypes":[4,4,4],"paramValues":["中","x","w\"q"]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstsToParamJson(c.in), c.out);
}

TEST(ParamJson, ConstsRefuseObjectsClassesVariantsAndInterfaces) {
    int x = 0;
    for (TVarRecKind kind : {vtObject, vtClass, vtVariant, vtInterface}) {
        try {
            ConstsToParamJson({TVarRec::Integer(1), TVarRec::Pointer(&x, kind)});
            ADD_FAILURE() << "no error for kind " << int(kind);
        } catch (const ECorvane& e) {
            EXPECT_EQ(std::string(e.what()), "not support type: " + std::to_string(int(kind)));
        }
    }
}

TEST(ParamJson, VariantsMapEveryTypeToItsCode) {
    struct Case { std::vector<TVariantValue> in; std::string out; } cases[] = {
        {{TVariantValue::Text("native", varUString), TVariantValue::Of(varEmpty), TVariantValue::Of(varNull)},
         R"({"paramTypes":[4,4,4],"paramValues":["native","",""]})"},
        {{TVariantValue::Real(45000.5, varDate), TVariantValue::Int(125000, varCurrency)},
         R"({"paramTypes":[3,3],"paramValues":[45000.5,12.5]})"},
        {{TVariantValue::Int(-3, varShortInt), TVariantValue::Int(65535, varWord), TVariantValue::Bool(false)},
         R"({"paramTypes":[0,0,1],"paramValues":[-3,65535,false]})"},
        {{TVariantValue::Int(1LL << 40, varInt64), TVariantValue::Int(4294967295LL, varLongWord)},
         R"({"paramTypes":[0,0],"paramValues":[1099511627776,4294967295]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(VariantsToParamJson(c.in), c.out);
}

TEST(ParamJson, VariantsRefuseWhatTheyCannotWrite) {
    for (std::uint16_t type : {std::uint16_t(varDispatch), std::uint16_t(varVariant), std::uint16_t(varDecimal),
                               std::uint16_t(varUInt64), std::uint16_t(varArray | varInteger),
                               std::uint16_t(varByRef | varInteger)}) {
        try {
            VariantsToParamJson({TVariantValue::Of(type)});
            ADD_FAILURE() << "no error for type " << type;
        } catch (const ECorvane& e) {
            EXPECT_EQ(std::string(e.what()), "not support type: " + std::to_string(type));
        }
    }
}
