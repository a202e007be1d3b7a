-- The register's back-office orders list, as the register sends it. The
-- including script sets :prefix and :suffix.
:prefix
select doc.data_doc, doc.tip_doc, doc.tip_doc_fel, doc.nr_doc, doc.partener, partener.cod_cci, data_inchidere from doc inner join partener on partener.partener = doc.partener where tip_doc = 'Cmd_C' and tip_doc_fel is null and data_inchidere is null order by data_doc, nr_doc
:suffix;
