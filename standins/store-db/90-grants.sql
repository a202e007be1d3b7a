-- What the register's database account (psql variable acct) may do. TEMP on the
-- database stays as PostgreSQL grants it to everybody: the tax-answer function
-- needs it for its session tables.

grant usage on schema public to :"acct";
grant select, insert, update, delete on all tables in schema public to :"acct";
grant usage, select on all sequences in schema public to :"acct";
grant execute on all functions in schema public to :"acct";

-- The permanent tax-answer tables stay empty: every session fills its own TEMP copy.
revoke insert, update, delete on temp_anaf_cui, temp_anaf_cui_perioade_tva from :"acct";
