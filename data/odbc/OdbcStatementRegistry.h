// The statement handles of one engine that are alive, so that another thread can cancel what
// runs on them: SQLCancel is the one ODBC call meant to be made while another thread waits in a
// call on the same statement.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace ds {

class OdbcStatementRegistry {
public:
    // Records a newly allocated statement handle. Throws DatabaseError "Operation canceled"
    // (HY008) after cancelAll() until resume(), so that no statement starts after a cancel.
    void add(void* statement);
    // Forgets the handle; waits while cancelAll() is using it, so it is never freed under it.
    void remove(void* statement) noexcept;
    // Calls SQLCancel on every recorded statement and refuses later ones. Safe from any thread.
    // Returns how many statements were cancelled.
    std::size_t cancelAll() noexcept;
    // Takes new statements again after cancelAll().
    void resume() noexcept;

private:
    std::mutex mutex_;
    std::vector<void*> statements_;
    bool cancelled_ = false;
};

}  // namespace ds
