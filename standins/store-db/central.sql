-- The suite's central configuration database: where the register finds the
-- tax authority's web service. The address is a loopback one, served by a
-- local stand-in of the service.

create table servicii_web_anaf (
    serviciu_web          varchar(50) primary key,
    base_url_serviciu_web text
);

insert into servicii_web_anaf (serviciu_web, base_url_serviciu_web) values
    ('contribuabili', 'http://127.0.0.1:18081/api/PlatitorTvaRest/v8/tva');

grant usage on schema public to :"acct";
grant select on all tables in schema public to :"acct";
