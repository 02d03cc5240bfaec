#pragma once

// How the models publish a field: store it, then announce it on the field's own signal.

#include <utility>

namespace zelvo::app {

// Records without a cheap comparison are announced on every store.
template <class Model, class Field, class Value>
void store(Model& model, Field& field, Value&& value, void (Model::*changed)())
{
    field = std::forward<Value>(value);
    emit (model.*changed)();
}

// Announces only a value that differs, so bindings do not re-evaluate for nothing.
template <class Model, class Field, class Value>
void storeIfChanged(Model& model, Field& field, Value&& value, void (Model::*changed)())
{
    if (value == field)
        return;
    field = std::forward<Value>(value);
    emit (model.*changed)();
}

} // namespace zelvo::app
