// Calling a routine from outside its caller's tree: from the host, and for host and library routines.
#include "script/Ast.h"
#include "script/Dll.h"

namespace script {

Value CallRoutine(Routine* r, Frame* link, Runtime& rt, Value* args, int count) {
    if (r->hostFn) return r->hostFn(rt, args, count);
    if (r->isExternal) return CallExternal(r, rt, args, count);
    CallSlots block(rt, r->slotTypes.size());
    Value* slots = block.data();
    // Values for var parameters given by value live here during the call.
    std::vector<Value> temps(static_cast<std::size_t>(count));
    for (int k = 0; k < count && static_cast<std::size_t>(k) < r->params.size(); ++k) {
        if (r->params[static_cast<std::size_t>(k)].mode == Routine::ByVar) {
            if (args[k].k == VK::Ref) slots[k + 1] = args[k];
            else {
                temps[static_cast<std::size_t>(k)] = args[k];
                slots[k + 1] = Value::RefTo(&temps[static_cast<std::size_t>(k)]);
            }
        } else {
            slots[k + 1] = CloneValue(args[k].k == VK::Ref ? *args[k].r : args[k]);
        }
    }
    return RunBody(r, slots, link, rt);
}

}  // namespace script
