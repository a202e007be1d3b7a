-- The demo's emulated devices start from the receipts the store holds for their
-- register: the state file made for each register goes on from its stored
-- receipts' numbers and carries their fiscal memory number.

-- CASA01: receipts 101 and 102 under Z 12, 103 and 104 under Z 13 (today, the Z
-- report not made yet), fiscal numbers up to 348, fiscal memory EMU0000001.
\set state `psql -X -q -At -v ON_ERROR_STOP=1 -d "$CASAPOS_TEST_DB" -v pos=CASA01 -v serial=EMU0000001 -f ../../standins/fiscal-device/demo-state.sql`
select (:'state')::jsonb = '{"serial": "EMU0000001", "fiscalMemory": "EMU0000001", "zCounter": 12,
                             "receiptCounter": 104, "fiscalReceipts": 348,
                             "last": {"receipt": 104, "z": 13, "fnum": 348}}'::jsonb as ok \gset
\if :ok
\else
    \echo CASA01 state: :state
    select 1/0;
\endif

-- CASA02: one training receipt, 58 under Z 4: its own counter goes on, no fiscal
-- receipt of today and no last fiscal receipt known.
\set state `psql -X -q -At -v ON_ERROR_STOP=1 -d "$CASAPOS_TEST_DB" -v pos=CASA02 -v serial=EMU0000002 -f ../../standins/fiscal-device/demo-state.sql`
select (:'state')::jsonb = '{"serial": "EMU0000002", "fiscalMemory": "EMU0000002", "zCounter": 3,
                             "fiscalReceipts": 90, "trainingReceipts": 58}'::jsonb as ok \gset
\if :ok
\else
    \echo CASA02 state: :state
    select 1/0;
\endif

-- CASA03 has no stored receipt: a device that starts from zero.
\set state `psql -X -q -At -v ON_ERROR_STOP=1 -d "$CASAPOS_TEST_DB" -v pos=CASA03 -v serial=EMU0000003 -f ../../standins/fiscal-device/demo-state.sql`
select (:'state')::jsonb = '{"serial": "EMU0000003"}'::jsonb as ok \gset
\if :ok
\else
    \echo CASA03 state: :state
    select 1/0;
\endif

-- A row still holding the placeholders of an issuing that never finished counts
-- for nothing.
insert into bon_fiscal_tranz (pos, bon_fiscal_xml, ecr_mode)
values ('CASA03', '<?xml version="1.0" encoding="utf-8"?><ROOT><NrBon>Necompletat</NrBon><nZrep>-nZrep-</nZrep>'
                  '<nFNum>-nFNum-</nFNum><FMnumber>-FMnumber-</FMnumber></ROOT>', 'normal');
\set state `psql -X -q -At -v ON_ERROR_STOP=1 -d "$CASAPOS_TEST_DB" -v pos=CASA03 -v serial=EMU0000003 -f ../../standins/fiscal-device/demo-state.sql`
select (:'state')::jsonb = '{"serial": "EMU0000003"}'::jsonb as ok \gset
\if :ok
\else
    \echo CASA03 with placeholders: :state
    select 1/0;
\endif
