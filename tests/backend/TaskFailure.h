#pragma once

#include "support/TaskWait.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

// Runs a task to its end, rethrowing what it threw; for tasks with or without a value.
template <typename T>
void runTask(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        waitForTask([](QCoro::Task<> inner) -> QCoro::Task<bool> {
            co_await std::move(inner);
            co_return true;
        }(std::move(task)));
    } else {
        waitForTask(std::move(task));
    }
}

// The error a task throws; the test fails when it throws none or another type.
template <typename Error, typename T>
std::optional<Error> failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "the task threw another error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the task did not fail";
    return std::nullopt;
}
