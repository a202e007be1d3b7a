-- The demo's emulated printers start from the receipts the store holds for their
-- register: the state file made for each register goes on from its stored
-- receipts' numbers and carries their fiscal memory number.

-- A row still holding the placeholders of an issuing that never finished counts
-- for nothing.
insert into bon_fiscal_tranz (pos, bon_fiscal_xml, ecr_mode)
values ('CASA03', '<?xml version="1.0" encoding="utf-8"?><ROOT><NrBon>Necompletat</NrBon><nZrep>-nZrep-</nZrep>'
                  '<nFNum>-nFNum-</nFNum><FMnumber>-FMnumber-</FMnumber></ROOT>', 'normal');

-- The state files as the demo makes them, one line a register.
\set states `for pos in CASA01 CASA02 CASA03; do psql -X -q -At -v ON_ERROR_STOP=1 -d "$CASAPOS_TEST_DB" -v pos=$pos -v serial=S-$pos -f ../../standins/fiscal-device/demo-state.sql || exit 1; done`
select set_config('demo.states', :'states', false);

do $$
declare
    got text[] := string_to_array(current_setting('demo.states'), E'\n');
    expected jsonb[] := array[
        -- CASA01: receipts 101 and 102 under Z 12, 103 and 104 under Z 13 (today, its
        -- report not made yet), fiscal numbers up to 348, fiscal memory EMU0000001.
        '{"serial": "S-CASA01", "fiscalMemory": "EMU0000001", "zCounter": 12, "receiptCounter": 104,
          "fiscalReceipts": 348, "last": {"receipt": 104, "z": 13, "fnum": 348}}',
        -- CASA02: one training receipt, 58 under Z 4: its own counter goes on; no
        -- fiscal receipt today and no last fiscal receipt known.
        '{"serial": "S-CASA02", "fiscalMemory": "EMU0000002", "zCounter": 3, "fiscalReceipts": 90,
          "trainingReceipts": 58}',
        -- CASA03: nothing stored but the unfinished row: a printer that starts from zero.
        '{"serial": "S-CASA03"}']::jsonb[];
begin
    assert cardinality(got) = 3, format('three state files expected, got: %s', got);
    for i in 1..3 loop
        assert got[i]::jsonb = expected[i], format('register %s: got %s, expected %s', i, got[i], expected[i]);
    end loop;
end;
$$;
