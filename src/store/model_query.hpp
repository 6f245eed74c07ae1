#pragma once
// Generic reads of a table record type: every qualifying row, paged reading by key, rows as maps.
// A model provides table_info(), from_statement(statement) and id.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/log.hpp"
#include "core/memory.hpp"
#include "store/criterion.hpp"
#include "store/diagnostic_record_do.hpp"
#include "store/session.hpp"

namespace qelvora {

template <class Model>
std::int64_t model_id(const Model& row) {
    if constexpr (requires { row.id(); }) {
        return row.id();
    } else {
        return row.id;
    }
}

template <class Model>
std::string select_rows_sql(const std::string& where_and_order) {
    const TableInfo& table = Model::table_info();
    return "SELECT " + quoted_column_list(table.row_columns) + " FROM " + quote_identifier(table.table_name) +
           (where_and_order.empty() ? "" : " " + where_and_order);
}

// Every qualifying row in id order, read with one query.
template <class Model>
std::vector<Model> query_all(Session& session, const Criterion& criterion = {}, const std::string& suffix = {}) {
    const WhereClause where = build_where(Model::table_info(), criterion);
    std::string tail = where.sql;
    tail += (tail.empty() ? "" : " ") + std::string("ORDER BY id");
    if (!suffix.empty()) tail += " " + suffix;
    SQLite::Statement& statement = session.prepare(select_rows_sql<Model>(tail));
    bind_all(statement, where.binds);
    std::vector<Model> rows;
    while (statement.executeStep()) rows.push_back(Model::from_statement(statement));
    statement.reset();
    return rows;
}

// Paged reading by primary key: each page is a fresh query for the next max_request qualifying rows
// with an id above the last one handed out, so the consumer may write through the same session
// between rows. After each page it writes
// "Processed count: {n} of pk_attr: {Model}.id - memory_info: {m}", and it stops at the first empty
// page (n rows in pages of m: ceil(n / m) + 1 queries and records).
template <class Model>
class ModelYieldLimit {
public:
    ModelYieldLimit(Session& session, std::int64_t max_request, Criterion criterion)
        : session_(session), max_request_(max_request), criterion_(std::move(criterion)) {}

    class iterator {
    public:
        using value_type = Model;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(ModelYieldLimit* owner) : owner_(owner) {
            if (owner_ && !owner_->fetch()) owner_ = nullptr;
        }
        const Model& operator*() const { return owner_->page_[owner_->position_]; }
        const Model* operator->() const { return &owner_->page_[owner_->position_]; }
        iterator& operator++() {
            if (!owner_->advance()) owner_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return owner_ == other.owner_; }

    private:
        ModelYieldLimit* owner_ = nullptr;
    };

    // Single pass: begin() may be called once.
    iterator begin() { return iterator(this); }
    iterator end() { return iterator(); }

    // The walk page by page, for a consumer on another thread, instead of begin(): fills page with the
    // next page's rows (reusing the buffers of the rows it holds); false when there are none. The same
    // queries and records as the row-wise walk, a page counting as processed when the next is asked for.
    bool next_page(std::vector<Model>& page) {
        if (handed_out_) {
            count_ += static_cast<std::int64_t>(handed_out_);
            write_record();
        }
        fetch_into(page);
        handed_out_ = page.size();
        if (page.empty()) {
            write_record();
            return false;
        }
        last_id_ = model_id(page.back());
        return true;
    }

private:
    friend class iterator;

    // Loads the next page into page_; false (after its record) when it is empty.
    bool fetch() {
        fetch_into(page_);
        position_ = 0;
        if (page_.empty()) {
            write_record();
            return false;
        }
        return true;
    }

    // The query for the next max_request qualifying rows above last_id_, into page.
    void fetch_into(std::vector<Model>& page) {
        const TableInfo& table = Model::table_info();
        std::vector<SqlValue> binds;
        std::string conditions = build_conditions(table, criterion_, binds);
        if (last_id_) {
            conditions += (conditions.empty() ? "" : " AND ") + std::string("\"id\" > ?");
            binds.emplace_back(*last_id_);
        }
        std::string tail = conditions.empty() ? "" : "WHERE " + conditions;
        tail += (tail.empty() ? "" : " ") + std::string("ORDER BY \"id\" LIMIT ?");
        binds.emplace_back(max_request_);
        if constexpr (std::is_base_of_v<TableRow, Model>) {
            // Plain rows are refilled in place: a page of wide rows then costs no allocation once the
            // first page has sized its texts.
            sqlite3_stmt* statement = session_.prepare_raw(select_rows_sql<Model>(tail));
            for (std::size_t i = 0; i < binds.size(); ++i) bind_value(statement, static_cast<int>(i) + 1, binds[i]);
            std::size_t n = 0;
            while (Session::step(statement)) {
                if (n == page.size()) page.emplace_back();
                read_row_values_into(statement, table.row_columns.size(), page[n].values);
                ++n;
            }
            sqlite3_reset(statement);
            page.erase(page.begin() + static_cast<std::ptrdiff_t>(n), page.end());
        } else {
            SQLite::Statement& statement = session_.prepare(select_rows_sql<Model>(tail));
            bind_all(statement, binds);
            page.clear();
            while (statement.executeStep()) page.push_back(Model::from_statement(statement));
            statement.reset();
        }
    }

    bool advance() {
        ++count_;
        if (++position_ < page_.size()) return true;
        write_record();
        last_id_ = model_id(page_.back());
        return fetch();
    }

    void write_record() const {
        QLOG_INFO("Processed count: {} of pk_attr: {}.id - memory_info: {}", count_, Model::table_info().model_name,
                  get_app_current_memory_str_in_mb());
    }

    Session& session_;
    std::int64_t max_request_;
    Criterion criterion_;
    std::vector<Model> page_;
    std::size_t position_ = 0;
    std::int64_t count_ = 0;
    std::optional<std::int64_t> last_id_;
    std::size_t handed_out_ = 0;
};

template <class Model>
ModelYieldLimit<Model> model_yield_limit(Session& session, std::int64_t max_request = 100, Criterion criterion = {}) {
    return ModelYieldLimit<Model>(session, max_request, std::move(criterion));
}

// Column name → value of every column the row carries, in declaration order.
// A checked front-page row gives its loaded (eager) columns.
template <class Model>
OrderedMap<std::string, SqlValue> model_as_dict(const Model& row) {
    return row_as_dict(Model::table_info(), row);
}
OrderedMap<std::string, SqlValue> model_as_dict(const DwDiagnosticRecordDO& row);

}  // namespace qelvora
